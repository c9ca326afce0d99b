# What the Windows build does differently, included by CMakeLists.txt in place of the Linux
# dependencies. The launcher is cross-built on Debian with MinGW-w64
# (cmake/toolchain-mingw-w64.cmake) against the static libraries that script/windows/build-deps
# makes from Debian's source packages (LAUNCHER_WINDOWS_DEPS); script/build-windows sets it up.
# The libraries and tests are those of the Linux build, picked by the same platform rule; the test
# executables run under Wine through CMAKE_CROSSCOMPILING_EMULATOR (script/windows/wine-run
# unless given).

set(LAUNCHER_WEBVIEW2_SDK "" CACHE PATH "The WebView2 SDK's build/native folder (restore-webview2)")
if(NOT LAUNCHER_WINDOWS_DEPS OR NOT EXISTS ${LAUNCHER_WINDOWS_DEPS}/.complete)
  message(FATAL_ERROR "LAUNCHER_WINDOWS_DEPS must name the prefix made by script/windows/build-deps")
endif()
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/script/windows/wine-run)
endif()

find_package(Threads REQUIRED)
set(ZLIB_USE_STATIC_LIBS ON)  # libz.a, not the import library of zlib1.dll
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)  # named by libzip's package
find_package(fmt CONFIG REQUIRED)
find_package(CURL CONFIG REQUIRED)
find_package(libzip CONFIG REQUIRED)
# Static libzip: its header must not declare the functions as imported from a DLL.
set_property(TARGET libzip::zip APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC)

# Header-only libraries (asio, nlohmann-json, cpp-httplib's full header) come from the prefix.
include_directories(SYSTEM ${LAUNCHER_WINDOWS_DEPS}/include)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)

# The outside libraries under the names the library list uses on Linux.
function(launcher_windows_dependency name)
  add_library(PkgConfig::${name} INTERFACE IMPORTED)
  set_target_properties(PkgConfig::${name} PROPERTIES ${ARGN})
endfunction()
launcher_windows_dependency(CURL INTERFACE_LINK_LIBRARIES CURL::libcurl)
launcher_windows_dependency(LIBZIP INTERFACE_LINK_LIBRARIES libzip::zip)
launcher_windows_dependency(ZLIB INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
launcher_windows_dependency(DEFLATE
  INTERFACE_LINK_LIBRARIES ${LAUNCHER_WINDOWS_DEPS}/lib/libdeflate.a)
launcher_windows_dependency(SODIUM
  INTERFACE_LINK_LIBRARIES ${LAUNCHER_WINDOWS_DEPS}/lib/libsodium.a
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
# The platform layer's Windows files: the Credential Manager (advapi32).
set(LAUNCHER_PLATFORM_SYSTEM_LIBS advapi32)
# asio's sockets, for every executable.
link_libraries(ws2_32 mswsock)

# Windows 10 is the oldest system the launcher runs on (asio needs to be told); <windows.h>
# without the old winsock.h, which clashes with asio's winsock2.h, and without min/max macros.
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)
