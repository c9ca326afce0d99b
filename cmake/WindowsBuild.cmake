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
add_library(PkgConfig::BROTLI INTERFACE IMPORTED)
set_property(TARGET PkgConfig::BROTLI PROPERTY INTERFACE_LINK_LIBRARIES
  ${LAUNCHER_WINDOWS_DEPS}/lib/libbrotlidec.a ${LAUNCHER_WINDOWS_DEPS}/lib/libbrotlienc.a
  ${LAUNCHER_WINDOWS_DEPS}/lib/libbrotlicommon.a)
# The platform layer's Windows files: the Credential Manager (advapi32), the known folders (shell32,
# ole32, uuid), the Internet Settings proxy (winhttp).
set(LAUNCHER_PLATFORM_SYSTEM_LIBS advapi32 shell32 ole32 uuid winhttp)

# The window engine: WebView2 (shell/webview2/), from the SDK's native part. WebView2.h includes
# "EventToken.h", which MinGW spells eventtoken.h; a file system that tells case apart needs the
# other spelling too. MinGW's linker takes WebView2Loader.dll itself as its import library.
if(NOT EXISTS "${LAUNCHER_WEBVIEW2_SDK}/include/WebView2.h"
   OR NOT EXISTS "${LAUNCHER_WEBVIEW2_SDK}/x64/WebView2Loader.dll")
  message(FATAL_ERROR "LAUNCHER_WEBVIEW2_SDK must name the WebView2 SDK's build/native folder, "
                      "with include/WebView2.h and x64/WebView2Loader.dll (script/windows/restore-webview2 "
                      "prints it); it is '${LAUNCHER_WEBVIEW2_SDK}'")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/webview2/EventToken.h
     CONTENT "#include <eventtoken.h>\n")
add_library(WebView2::loader INTERFACE IMPORTED)
set_target_properties(WebView2::loader PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${LAUNCHER_WEBVIEW2_SDK}/include;${CMAKE_BINARY_DIR}/generated/webview2"
  INTERFACE_LINK_LIBRARIES ${LAUNCHER_WEBVIEW2_SDK}/x64/WebView2Loader.dll)
set(LAUNCHER_WINDOW_ENGINE shell/webview2)
set(LAUNCHER_WINDOW_ENGINE_LIBS WebView2::loader ole32 shlwapi shell32 user32 gdi32)
enable_language(RC)

# A program's version resource (product, version, company, description) and its application
# manifest (never elevated, Windows 10 and 11, per-monitor DPI awareness v2, the UTF-8 code page,
# Common Controls 6), from the templates in packaging/windows/.
function(launcher_windows_program_resources target description)
  set(LAUNCHER_RESOURCE_NAME ${target})
  set(LAUNCHER_RESOURCE_FILE ${target}.exe)
  set(LAUNCHER_RESOURCE_DESCRIPTION "${description}")
  set(LAUNCHER_RESOURCE_VERSION4 ${PROJECT_VERSION}.0)
  string(REPLACE "." "," LAUNCHER_RESOURCE_VERSION_COMMAS ${LAUNCHER_RESOURCE_VERSION4})
  set(folder ${CMAKE_BINARY_DIR}/generated/resources)
  set(LAUNCHER_RESOURCE_MANIFEST ${folder}/${target}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/application.manifest.in
                 ${LAUNCHER_RESOURCE_MANIFEST} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program_resources.rc.in
                 ${folder}/${target}.rc @ONLY)
  set_source_files_properties(${folder}/${target}.rc PROPERTIES
    OBJECT_DEPENDS ${LAUNCHER_RESOURCE_MANIFEST})
  target_sources(${target} PRIVATE ${folder}/${target}.rc)
endfunction()

# The window executable: a program without a console, the application icon as its own
# (cmake/AppIcon.cmake), WebView2Loader.dll beside it.
function(launcher_windows_window_executable target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  target_sources(${target} PRIVATE ${LAUNCHER_APP_ICON_RC})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${LAUNCHER_WEBVIEW2_SDK}/x64/WebView2Loader.dll
            $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()

# asio's sockets, for every executable.
link_libraries(ws2_32 mswsock)

# Windows 10 is the oldest system the launcher runs on (asio needs to be told); <windows.h>
# without the old winsock.h, which clashes with asio's winsock2.h, and without min/max macros.
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)

# asio takes its thread type from POSIX threads when <pthread.h> (which MinGW's standard threading
# headers include) came before its own headers in a file, and from the Win32 API otherwise: two
# files could build a thread pool with one and join it with the other (a join that returned while
# the pool still ran). One choice for every file: MinGW's POSIX threads, as std::thread uses.
add_compile_definitions(ASIO_HAS_PTHREADS=1)
