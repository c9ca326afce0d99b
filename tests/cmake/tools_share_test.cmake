# Configures a scratch build folder three times and checks the runtime files share baked into the
# build settings: it follows the server URL on every configure of the same folder until it is
# given explicitly, and then keeps the given value.
# Run as: cmake -DSOURCE_DIR=<repo> -DSCRATCH_DIR=<folder> -P tools_share_test.cmake

file(REMOVE_RECURSE "${SCRATCH_DIR}")

function(configure_and_read out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${SCRATCH_DIR}" -G Ninja -DLAUNCHER_TESTS=OFF
            ${ARGN}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure failed: ${errors}")
  endif()
  file(STRINGS "${SCRATCH_DIR}/generated/launcher/build_config.hpp" line REGEX "kToolsShare =")
  string(REGEX REPLACE ".*\"(.*)\".*" "\\1" share "${line}")
  set(${out} "${share}" PARENT_SCOPE)
endfunction()

function(expect actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "expected ${expected}, got ${actual}")
  endif()
endfunction()

configure_and_read(first -DLAUNCHER_SERVER_URL=http://127.0.0.1:8999)
expect("${first}" "smb://127.0.0.1/tools/launcher-required-files.zip")

configure_and_read(moved -DLAUNCHER_SERVER_URL=http://10.1.2.3:8999/)
expect("${moved}" "smb://10.1.2.3/tools/launcher-required-files.zip")

configure_and_read(given -DLAUNCHER_TOOLS_SHARE=file:///srv/tools/files.zip)
expect("${given}" "file:///srv/tools/files.zip")

configure_and_read(kept -DLAUNCHER_SERVER_URL=http://deploy.example:8999)
expect("${kept}" "file:///srv/tools/files.zip")

file(REMOVE_RECURSE "${SCRATCH_DIR}")
