# The test suites: tests/<area>/*_test.cpp become one GoogleTest executable per area, linked with
# the library of that area. Test files follow the platform rule of the sources (_linux_test.cpp,
# _windows_test.cpp).

find_package(GTest REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)  # local test servers

enable_testing()
include(GoogleTest)

# Every test executable and what the tests run, without the window executable and its page.
add_custom_target(backend_tests)

function(launcher_tests area)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${area}/*_test.cpp)
  list(FILTER sources EXCLUDE REGEX "${LAUNCHER_OTHER_PLATFORM_SUFFIX}_test\\.cpp$")
  add_executable(test_${area} ${sources})
  target_include_directories(test_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${area} PRIVATE ${ARGN} PkgConfig::HTTPLIB GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${area} PRIVATE
    LAUNCHER_SOURCE_DIR="${CMAKE_SOURCE_DIR}" LAUNCHER_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(test_${area} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${area})
  add_dependencies(backend_tests test_${area})
endfunction()

launcher_tests(core launcher_core)
launcher_tests(runtime launcher_runtime)
launcher_tests(platform launcher_platform)
launcher_tests(bridge launcher_bridge)
launcher_tests(net launcher_net)
launcher_tests(archive launcher_archive)
launcher_tests(ports launcher_ports)
launcher_tests(deployments launcher_commands)
launcher_tests(clear_deployments launcher_cleanup)
launcher_tests(prerequisites launcher_prerequisites)
launcher_tests(update launcher_update)
launcher_tests(commands launcher_app)
launcher_tests(shell launcher_shell launcher_commands)
# The composition root, launcher-bridge included: its tests run the real executable, one of them
# with a preloaded library that keeps libcurl from creating its multi handle.
launcher_tests(app launcher_window_app)
add_library(no_curl_multi SHARED ${CMAKE_SOURCE_DIR}/tests/app/no_curl_multi.c)
set_target_properties(no_curl_multi PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
add_dependencies(test_app launcher-bridge no_curl_multi)

# A stand-in module for the launch tests: it records how it was started.
add_executable(module_recorder ${CMAKE_SOURCE_DIR}/tests/deployments/module_recorder/main.cpp)
add_dependencies(test_deployments module_recorder)

# The build settings that follow from others, through real configures of a scratch folder.
add_test(NAME BuildSettings.ToolsShareFollowsTheServerUrlUntilGiven
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DSCRATCH_DIR=${CMAKE_BINARY_DIR}/scratch-tools-share
          -P ${CMAKE_SOURCE_DIR}/tests/cmake/tools_share_test.cmake)
set_tests_properties(BuildSettings.ToolsShareFollowsTheServerUrlUntilGiven PROPERTIES LABELS cmake)
