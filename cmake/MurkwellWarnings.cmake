# Warnings for the project's own sources only (JUCE's module sources are compiled
# in the same targets and keep their own flags).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(MURKWELL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
        -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align -Wunused)
elseif(MSVC)
    set(MURKWELL_WARNINGS /W4)
endif()
