# Cross build for Windows x86-64 with Debian's mingw-w64 (posix threads, for
# std::thread). Libraries and headers come from the mingw sysroot and from
# MURKWELL_WINDOWS_PREFIX (the image libraries built by scripts/build-windows.sh);
# programs such as juceaide run on the build machine, and package configs
# (JUCE's own) are looked up in both.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

set(MURKWELL_WINDOWS_PREFIX "" CACHE PATH "Where the cross-built image libraries are installed")
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${MURKWELL_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The runtime linked in, so that the binaries need only Windows' own DLLs.
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endforeach()
