# The plug-in in the project's formats under the project's identity, as a target of
# the given name: the shipped one, and on Windows a build for the checks.
function(murkwell_add_plugin target)
    juce_add_plugin(${target}
        PRODUCT_NAME "${PROJECT_NAME}"
        VERSION ${PROJECT_VERSION}
        COMPANY_NAME "Murkwell Audio"
        COMPANY_WEBSITE "${MURKWELL_WEBSITE}"
        BUNDLE_ID "com.murkwell.murkwell"
        PLUGIN_MANUFACTURER_CODE Mrkw
        PLUGIN_CODE Mkwl
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        AU_MAIN_TYPE kAudioUnitType_Effect
        AU_EXPORT_PREFIX MurkwellAU
        VST3_CATEGORIES Fx
        LV2URI "${MURKWELL_LV2_URI}"
        COPY_PLUGIN_AFTER_BUILD FALSE
        FORMATS ${MURKWELL_FORMATS})

    # The plug-in itself holds only its entry point; everything else is the shared code.
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/source/PluginEntry.cpp)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/source/PluginEntry.cpp
                                PROPERTIES COMPILE_OPTIONS "${MURKWELL_WARNINGS}")
    # Debian's JUCE ignores the LV2URI argument, so the URI is defined here.
    target_compile_definitions(${target} PUBLIC JucePlugin_LV2URI="${MURKWELL_LV2_URI}")
    murkwell_link_shared_code(${target} murkwell_plugin_modules)
    foreach(format IN LISTS MURKWELL_FORMATS)
        if(APPLE)
            target_link_options(${target}_${format} PRIVATE -Wl,-dead_strip)
        else()
            # Release binaries ship without their local symbol table, as Debian's
            # package does: a folded empty function otherwise keeps a JUCE name alive.
            target_link_options(${target}_${format} PRIVATE -Wl,--gc-sections $<$<CONFIG:Release>:-s>)
        endif()
    endforeach()
endfunction()
