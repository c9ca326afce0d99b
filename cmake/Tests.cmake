# The test suites: tests/<area>/*_test.cpp become one GoogleTest executable per area, linked with
# the library of that area and tests/support/. Test files follow the platform rule of the sources
# (_linux_test.cpp, _windows_test.cpp). On Windows the suites run under Wine (cmake/WindowsBuild.cmake).

find_package(GTest REQUIRED)
if(NOT WIN32)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)  # local test servers
else()
  add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)  # its header is in LAUNCHER_WINDOWS_DEPS
endif()

enable_testing()
include(GoogleTest)
if(CMAKE_CROSSCOMPILING)
  # Listed when ctest starts rather than at build time, so that building needs no emulator.
  set(LAUNCHER_TEST_DISCOVERY DISCOVERY_MODE PRE_TEST)
endif()

# tests/support/: fixtures and per-platform facts shared by the suites, built once.
file(GLOB support_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
list(FILTER support_sources EXCLUDE REGEX "${LAUNCHER_OTHER_PLATFORM_SUFFIX}\\.cpp$")
add_library(launcher_test_support STATIC ${support_sources})
target_include_directories(launcher_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
# libzip writes the tests' archives (tests/archive/zip_fixture.hpp); the launcher reads them itself.
target_link_libraries(launcher_test_support PUBLIC PkgConfig::LIBZIP)

# Every test executable and what the tests run, without the window executable and its page.
add_custom_target(backend_tests)

function(launcher_tests area)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${area}/*_test.cpp)
  list(FILTER sources EXCLUDE REGEX "${LAUNCHER_OTHER_PLATFORM_SUFFIX}_test\\.cpp$")
  if(NOT sources)  # an area with tests for the other platform only
    return()
  endif()
  add_executable(test_${area} ${sources})
  target_link_libraries(test_${area} PRIVATE ${ARGN} launcher_test_support PkgConfig::HTTPLIB
    GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${area} PRIVATE
    LAUNCHER_SOURCE_DIR="${CMAKE_SOURCE_DIR}" LAUNCHER_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(test_${area} ${LAUNCHER_TEST_DISCOVERY} DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS ${area})
  add_dependencies(backend_tests test_${area})
endfunction()

launcher_tests(core launcher_core)
launcher_tests(runtime launcher_runtime)
launcher_tests(platform launcher_ports launcher_deployments $<$<PLATFORM_ID:Windows>:shell32>)
launcher_tests(bridge launcher_bridge)
launcher_tests(net launcher_net)
launcher_tests(archive launcher_archive_streamed launcher_archive_plan)
launcher_tests(ports launcher_ports)
launcher_tests(deployments launcher_commands)
launcher_tests(clear_deployments launcher_clear_deployments)
launcher_tests(prerequisites launcher_prerequisites)
launcher_tests(update launcher_update)
launcher_tests(commands launcher_app)

# Programs that the tests start, built next to them from tests/<folder>/*.cpp by the platform
# rule, before the suites that need them.
function(launcher_test_program name folder)
  cmake_parse_arguments(A "" "" "FOR;DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "${LAUNCHER_OTHER_PLATFORM_SUFFIX}\\.cpp$")
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  foreach(suite IN LISTS A_FOR)
    add_dependencies(${suite} ${name})
  endforeach()
endfunction()

# Takes an owner lock and holds it until it is killed.
launcher_test_program(lock_holder platform/lock_holder FOR test_platform DEPS launcher_platform)
# Appends numbered lines to a log file, beside another one doing the same.
launcher_test_program(log_writer platform/log_writer FOR test_platform DEPS launcher_platform)
# Windows: ends itself from a worker thread as the self-update does; holds a file with no
# sharing for a while, as an antivirus scanner does.
if(WIN32)
  launcher_test_program(process_ender platform/process_ender FOR test_platform
    DEPS launcher_platform)
  launcher_test_program(file_holder platform/file_holder FOR test_platform test_deployments
    test_clear_deployments)
endif()
# A stand-in module: records its folder and its arguments (on Windows as CommandLineToArgvW
# splits its command line).
launcher_test_program(module_recorder deployments/module_recorder
  FOR test_deployments test_platform test_update DEPS $<$<PLATFORM_ID:Windows>:shell32>)

# Windows: a small Windows Installer package, built with wixl, for the self-update suite to hand to
# msiexec.
if(WIN32)
  find_program(LAUNCHER_WIXL wixl REQUIRED)
  set(probe ${CMAKE_SOURCE_DIR}/tests/update/probe_package)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/update-probe.msi
    COMMAND ${LAUNCHER_WIXL} -a x64 -o ${CMAKE_BINARY_DIR}/update-probe.msi ${probe}/probe.wxs
    WORKING_DIRECTORY ${probe} DEPENDS ${probe}/probe.wxs ${probe}/marker.txt)
  add_custom_target(update_probe_package DEPENDS ${CMAKE_BINARY_DIR}/update-probe.msi)
  add_dependencies(test_update update_probe_package)
endif()

# Authenticode signing (script/windows/sign) of a program and a Windows Installer package of the
# build, with a throwaway certificate: run on the build machine, with osslsigncode and openssl.
if(WIN32)
  add_test(NAME WindowsSigning.SignsVerifiesAndRefusesAChangedByte
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/package/windows_signing_test.py
            --program $<TARGET_FILE:module_recorder> --package ${CMAKE_BINARY_DIR}/update-probe.msi)
  set_tests_properties(WindowsSigning.SignsVerifiesAndRefusesAChangedByte PROPERTIES LABELS package)
endif()

# launcher-bridge from sign-in to clean-up against the substitute deployment server, with the
# stand-in module as the deployment's program; the Windows executable runs under Wine.
set(under_wine)
if(WIN32)
  set(under_wine --wine)
endif()
add_test(NAME BridgeFlow.SignInDownloadLaunchAndCleanUp
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/app/bridge_flow_test.py
          --bridge $<TARGET_FILE:launcher-bridge> --module $<TARGET_FILE:module_recorder>
          ${under_wine})
# Under Wine the flows share the prefix's fixed deployments root and the user's log, which each
# flow empties first, so they take turns with each other and with the window program's test.
set_tests_properties(BridgeFlow.SignInDownloadLaunchAndCleanUp PROPERTIES LABELS app
  RESOURCE_LOCK "wine_deployments_root;wine_user_log")
# Windows: the same flow with the server reachable only through the proxy of the Internet
# Settings. Other suites may run beside it: they reach 127.0.0.1, which the proxy settings leave
# direct, and the proxy suites of test_net keep their settings to their own process.
if(WIN32)
  add_test(NAME BridgeFlow.SignInDownloadLaunchAndCleanUpThroughTheInternetSettingsProxy
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/app/bridge_flow_test.py
            --bridge $<TARGET_FILE:launcher-bridge> --module $<TARGET_FILE:module_recorder>
            --wine --internet-settings-proxy)
  set_tests_properties(BridgeFlow.SignInDownloadLaunchAndCleanUpThroughTheInternetSettingsProxy
    PROPERTIES LABELS app RESOURCE_LOCK "wine_deployments_root;wine_user_log")
endif()
add_dependencies(backend_tests launcher-bridge module_recorder)

# The window's page plumbing (page files, page bridge, page HTTP, allow-lists) on both systems,
# and on Windows the engine's main loop and the resources built into both programs.
launcher_tests(shell launcher_shell launcher_commands $<$<PLATFORM_ID:Windows>:version>)
if(WIN32)
  add_dependencies(test_shell ornevaldis-launcher launcher-bridge)
endif()

# The window program under Wine, which has no WebView2 Runtime: it fails as a user without one
# would see it fail, and tells what to install (a test build's notice goes to a file).
if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR AND LAUNCHER_AUTOMATION)
  add_test(NAME Window.WithoutTheWebView2RuntimeSaysSoAndFails
    COMMAND ${CMAKE_COMMAND} -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
            -DLAUNCHER=$<TARGET_FILE:ornevaldis-launcher>
            -DNOTICE=${CMAKE_BINARY_DIR}/missing-runtime-notice.txt
            -P ${CMAKE_SOURCE_DIR}/tests/app/window_without_webview2_runtime.cmake)
  set_tests_properties(Window.WithoutTheWebView2RuntimeSaysSoAndFails PROPERTIES LABELS app
    RESOURCE_LOCK wine_user_log)
endif()

# Linux only so far: the start-up test preloads a library into launcher-bridge.
if(WIN32)
  return()
endif()

# The composition root, launcher-bridge included: its tests run the real executable, one of them
# with a preloaded library that keeps libcurl from creating its multi handle.
launcher_tests(app launcher_window_app)
add_library(no_curl_multi SHARED ${CMAKE_SOURCE_DIR}/tests/app/no_curl_multi.c)
set_target_properties(no_curl_multi PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
add_dependencies(test_app launcher-bridge no_curl_multi)

# The build settings that follow from others, through real configures of a scratch folder.
add_test(NAME BuildSettings.ToolsShareFollowsTheServerUrlUntilGiven
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DSCRATCH_DIR=${CMAKE_BINARY_DIR}/scratch-tools-share
          -P ${CMAKE_SOURCE_DIR}/tests/cmake/tools_share_test.cmake)
set_tests_properties(BuildSettings.ToolsShareFollowsTheServerUrlUntilGiven PROPERTIES LABELS cmake)


# Benchmarks in C++ (bench/): built with the tests, run by hand; their command is in their header.
add_executable(bzip2_decoder_bench ${CMAKE_SOURCE_DIR}/bench/bzip2_decoder_bench.cpp)
target_link_libraries(bzip2_decoder_bench PRIVATE launcher_archive_zip)
