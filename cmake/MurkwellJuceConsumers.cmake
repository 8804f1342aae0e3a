# Executables and libraries that use the processor (tests, tools) link the plug-in's
# shared code, which already holds the compiled JUCE modules, and borrow its include
# paths and definitions instead of compiling JUCE again.
function(murkwell_use_shared_code target)
    target_link_libraries(${target} PRIVATE Murkwell)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Murkwell,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Murkwell,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE ${MURKWELL_WARNINGS})
endfunction()
