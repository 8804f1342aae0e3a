# JUCE's CMake makes each module an interface library whose sources compile into
# whatever links it, together with the sources of every module it depends on.
# Murkwell instead compiles each module once, into the library that owns it, so
# these functions take a module's own sources and system libraries, without its
# dependencies'.

# The modules Murkwell uses. Three of them are compiled in two configurations:
# the plug-in's, and the one of the tests and tools (plug-in hosting, audio file
# codecs, modal loops); all others are compiled once, in the shared code.
set(MURKWELL_JUCE_MODULES_COMMON
    juce_core juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_utils)
set(MURKWELL_JUCE_MODULES_CONFIGURED juce_events juce_audio_processors juce_audio_formats)

# Compiles the given modules' own sources into target and links the system
# libraries they need.
function(murkwell_compile_juce_modules target)
    foreach(module IN LISTS ARGN)
        get_target_property(sources juce::${module} INTERFACE_SOURCES)
        target_sources(${target} PRIVATE ${sources})

        get_target_property(links juce::${module} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links)
            if(TARGET ${link})
                get_target_property(module_path ${link} INTERFACE_JUCE_MODULE_PATH)
                if(module_path)
                    continue() # another module: compiled where it belongs
                endif()
            endif()
            target_link_libraries(${target} PUBLIC ${link})
        endforeach()
    endforeach()
endfunction()

# What every file compiled against the modules must see alike: their include
# paths and their "module available" definitions.
function(murkwell_use_juce_module_headers target visibility)
    foreach(module IN LISTS ARGN)
        foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS)
            get_target_property(values juce::${module} ${property})
            if(NOT values)
                continue()
            endif()
            if(property STREQUAL "INTERFACE_INCLUDE_DIRECTORIES")
                target_include_directories(${target} ${visibility} ${values})
            elseif(property STREQUAL "INTERFACE_COMPILE_DEFINITIONS")
                target_compile_definitions(${target} ${visibility} ${values})
            else()
                target_compile_options(${target} ${visibility} ${values})
            endif()
        endforeach()
    endforeach()
endfunction()

# The configured modules in one static library of their own, built with the
# shared code's settings plus the given definitions.
function(murkwell_add_configured_juce_modules target)
    add_library(${target} STATIC)
    murkwell_compile_juce_modules(${target} ${MURKWELL_JUCE_MODULES_CONFIGURED})
    # The shared code's settings, without linking it: the two are linked as a group.
    foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
        set_property(TARGET ${target} APPEND PROPERTY ${property}
            "$<TARGET_PROPERTY:murkwell_shared,INTERFACE_${property}>")
    endforeach()
    target_compile_definitions(${target} PRIVATE ${ARGN})
endfunction()

# Links a target against the shared code and one configuration of the configured
# modules, passing both on to what links the target. The two need each other's
# symbols, so the linker reads them as a group.
function(murkwell_link_shared_code target configured_modules)
    if(CMAKE_LINK_GROUP_USING_RESCAN_SUPPORTED OR CMAKE_CXX_LINK_GROUP_USING_RESCAN_SUPPORTED)
        target_link_libraries(${target} PUBLIC "$<LINK_GROUP:RESCAN,murkwell_shared,${configured_modules}>")
    else()
        target_link_libraries(${target} PUBLIC murkwell_shared ${configured_modules})
    endif()
endfunction()
