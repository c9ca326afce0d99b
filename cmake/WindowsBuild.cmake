# The launcher's Windows build: cross-built on Debian with MinGW-w64
# (cmake/toolchain-mingw-w64.cmake) against the static libraries that script/windows/build-deps
# makes from Debian's source packages (LAUNCHER_WINDOWS_DEPS). script/build-windows sets it up.
#
# It builds the back end's portable libraries, the Windows platform layer and their tests; the
# test executables run under Wine through CMAKE_CROSSCOMPILING_EMULATOR (script/windows/wine-run
# unless given). The window shell and launcher-bridge are not built yet: the former has only its
# GTK engine, the latter runs on a GLib main loop.

option(LAUNCHER_TESTS "Build the test executables (needs GoogleTest and cpp-httplib)" ON)
set(LAUNCHER_WEBVIEW2_SDK "" CACHE PATH "The WebView2 SDK's build/native folder (restore-webview2)")
if(NOT LAUNCHER_WINDOWS_DEPS OR NOT EXISTS ${LAUNCHER_WINDOWS_DEPS}/.complete)
  message(FATAL_ERROR "LAUNCHER_WINDOWS_DEPS must name the prefix made by script/windows/build-deps")
endif()
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/script/windows/wine-run)
endif()

# ---------------------------------------------------------------------------------------------
# Dependencies: static, from LAUNCHER_WINDOWS_DEPS and the MinGW sysroot.
# ---------------------------------------------------------------------------------------------
find_package(Threads REQUIRED)
set(ZLIB_USE_STATIC_LIBS ON)  # libz.a, not the import library of zlib1.dll
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)  # named by libzip's package
find_package(fmt CONFIG REQUIRED)
find_package(CURL CONFIG REQUIRED)
find_package(libzip CONFIG REQUIRED)
# Static libzip: its header must not declare the functions as imported from a DLL.
set_property(TARGET libzip::zip APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC)

# Header-only libraries (asio, nlohmann-json, cpp-httplib) and the libraries without a CMake
# package of their own.
include_directories(SYSTEM ${LAUNCHER_WINDOWS_DEPS}/include)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
add_library(launcher_sodium STATIC IMPORTED)
set_target_properties(launcher_sodium PROPERTIES
  IMPORTED_LOCATION ${LAUNCHER_WINDOWS_DEPS}/lib/libsodium.a
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
add_library(launcher_deflate STATIC IMPORTED)
set_target_properties(launcher_deflate PROPERTIES
  IMPORTED_LOCATION ${LAUNCHER_WINDOWS_DEPS}/lib/libdeflate.a)

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
# Windows 10 is the oldest system the launcher runs on (asio needs to be told); <windows.h>
# without the old winsock.h, which clashes with asio's winsock2.h, and without min/max macros.
add_compile_definitions(ASIO_NO_DEPRECATED _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)

# ---------------------------------------------------------------------------------------------
# One static library per source area; files ending in _linux.cpp are left out.
# ---------------------------------------------------------------------------------------------
file(WRITE ${CMAKE_BINARY_DIR}/generated/empty.cpp "")

function(launcher_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS;EXCLUDE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS A_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "_linux\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  foreach(pattern IN LISTS A_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(${name} STATIC ${sources} ${CMAKE_BINARY_DIR}/generated/empty.cpp)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

launcher_library(launcher_base DIRS bridge runtime
  DEPS nlohmann_json::nlohmann_json fmt::fmt Threads::Threads ws2_32 mswsock)
launcher_library(launcher_platform DIRS platform DEPS launcher_base advapi32)
launcher_library(launcher_net DIRS net DEPS launcher_base CURL::libcurl)
launcher_library(launcher_archive DIRS archive
  DEPS launcher_base launcher_platform libzip::zip launcher_deflate ZLIB::ZLIB)
launcher_library(launcher_ports DIRS ports DEPS launcher_base launcher_net launcher_platform)
launcher_library(launcher_deployments DIRS deployments clear_deployments
  DEPS launcher_base launcher_net launcher_archive launcher_platform)
launcher_library(launcher_commands DIRS commands
  DEPS launcher_base launcher_ports launcher_deployments)
launcher_library(launcher_prerequisites DIRS prerequisites
  DEPS launcher_base launcher_archive launcher_platform)
launcher_library(launcher_update DIRS update
  DEPS launcher_base launcher_net launcher_archive launcher_platform launcher_sodium)
launcher_library(launcher_app DIRS app
  DEPS launcher_commands launcher_deployments launcher_prerequisites launcher_update)

if(NOT LAUNCHER_TESTS)
  return()
endif()

# ---------------------------------------------------------------------------------------------
# Tests: tests/<area>/*_test.cpp, one GoogleTest executable per area, run under Wine. A few
# suites are left out by name where they are written against POSIX or GLib (EXCLUDE).
# tests/windows/ holds the Windows platform layer's own tests.
# ---------------------------------------------------------------------------------------------
find_package(GTest CONFIG REQUIRED)
enable_testing()
include(GoogleTest)

function(launcher_tests area)
  cmake_parse_arguments(A "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${area}/*_test.cpp)
  file(GLOB_RECURSE support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/windows/support/*.cpp)
  list(FILTER support EXCLUDE REGEX "_linux\\.cpp$")
  foreach(pattern IN LISTS A_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(test_${area} ${sources} ${support})
  target_include_directories(test_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # mkdtemp and setenv for the fixtures of the portable suites.
  target_compile_options(test_${area} PRIVATE
    -include ${CMAKE_SOURCE_DIR}/tests/windows/posix_test_shim.hpp)
  target_link_libraries(test_${area} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${area} PRIVATE
    LAUNCHER_SOURCE_DIR="${CMAKE_SOURCE_DIR}" LAUNCHER_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Listed when ctest starts rather than at build time, so building needs no Wine.
  gtest_discover_tests(test_${area} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS ${area})
endfunction()

launcher_tests(bridge LIBS launcher_base)
launcher_tests(runtime LIBS launcher_base)
launcher_tests(net LIBS launcher_net)
# Left out: the Secret Service store test (GLib; tests/windows/vault_test.cpp covers the
# Credential Manager); suites whose fixtures are POSIX-only (TMPDIR as the temporary folder, Unix
# execute bits, narrow path strings): extraction, download, the Linux launch test (covered for
# Windows by tests/windows/process_test.cpp) and the Linux executable-swap update.
launcher_tests(archive LIBS launcher_archive EXCLUDE extract_zip_test)
launcher_tests(ports LIBS launcher_ports EXCLUDE keyring_store_test)
launcher_tests(commands LIBS launcher_app)
launcher_tests(deployments LIBS launcher_app EXCLUDE download_deployment_test launch_app_test)
launcher_tests(clear_deployments LIBS launcher_deployments)
launcher_tests(prerequisites LIBS launcher_prerequisites)
launcher_tests(update LIBS launcher_update EXCLUDE update_check_test)
launcher_tests(windows LIBS launcher_app shell32)

# Started by the process tests: records its folder and its command line as CommandLineToArgvW
# splits it.
add_executable(argv_recorder tests/windows/argv_recorder/main.cpp)
target_link_libraries(argv_recorder PRIVATE shell32)
if(TARGET test_windows)
  add_dependencies(test_windows argv_recorder)
endif()
