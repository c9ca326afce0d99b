# ornevaldis-launcher.exe on a Windows without the WebView2 Runtime (Wine has none): it starts,
# which needs every DLL it imports (WebView2Loader.dll beside it), goes through start-up to the
# window shell, and ends with status 1 and a line that names what is missing.
# Usage: cmake -DEMULATOR=<wine-run> -DLAUNCHER=<ornevaldis-launcher.exe> -P <this file>
execute_process(COMMAND ${EMULATOR} ${LAUNCHER}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors INPUT_FILE /dev/null)
if(status EQUAL 0 OR NOT status MATCHES "^[0-9]+$"
   OR NOT errors MATCHES "fatal: the Microsoft Edge WebView2 Runtime is not installed")
  message(FATAL_ERROR "status ${status}\nstandard output:\n${output}\nstandard error:\n${errors}")
endif()
