# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: the
# posix thread model, which std::thread and std::mutex need). Everything is linked statically,
# libgcc, libstdc++ and winpthreads included, so that an executable runs on Windows (or under
# Wine) without any DLL of the compiler beside it.
#
# LAUNCHER_WINDOWS_DEPS: the prefix of the cross-built libraries (script/windows/build-deps).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LAUNCHER_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LAUNCHER_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LAUNCHER_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LAUNCHER_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${LAUNCHER_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${LAUNCHER_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Headers and libraries come from the MinGW sysroot and the dependency prefix only, never from
# the build machine's own /usr; programs (the build tools) come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${LAUNCHER_MINGW_TRIPLE})
if(DEFINED ENV{LAUNCHER_WINDOWS_DEPS} AND NOT LAUNCHER_WINDOWS_DEPS)
  set(LAUNCHER_WINDOWS_DEPS $ENV{LAUNCHER_WINDOWS_DEPS})
endif()
if(LAUNCHER_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${LAUNCHER_WINDOWS_DEPS})
  list(APPEND CMAKE_PREFIX_PATH ${LAUNCHER_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
