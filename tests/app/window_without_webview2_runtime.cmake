# ornevaldis-launcher.exe on a Windows without the WebView2 Runtime (Wine has none): it starts,
# which needs every DLL it imports (WebView2Loader.dll beside it), goes through start-up to the
# window shell, and ends with status 1 and a line that names what is missing, after telling the
# user what to install and where (the notice goes to ORNEVALDIS_TEST_NOTICE_FILE in a test build,
# in place of the modal box nobody could answer here). The fatal line reaches the user's log too,
# with its date and time, in the Wine prefix that script/windows/test makes.
# Usage: cmake -DEMULATOR=<wine-run> -DLAUNCHER=<ornevaldis-launcher.exe> -DNOTICE=<file> -P <this file>
file(REMOVE ${NOTICE})
# Wine's Z: drive is the Linux root.
string(REPLACE "/" "\\" notice_for_windows "Z:${NOTICE}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ORNEVALDIS_TEST_NOTICE_FILE=${notice_for_windows}
                        ${EMULATOR} ${LAUNCHER}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors INPUT_FILE /dev/null)
set(notice "")
if(EXISTS ${NOTICE})
  file(READ ${NOTICE} notice)
endif()
set(expected_notice "Ornevaldis Launcher cannot start
Ornevaldis Launcher needs the Microsoft Edge WebView2 Runtime, which is not installed on this \
computer.

Install it from https://developer.microsoft.com/microsoft-edge/webview2/ (or ask your IT \
department for it), then start Ornevaldis Launcher again.

Open the download page now?")
if(NOT status EQUAL 1
   OR NOT errors MATCHES "fatal: the Microsoft Edge WebView2 Runtime is not installed"
   OR NOT notice STREQUAL expected_notice)
  message(FATAL_ERROR "status ${status}\nstandard output:\n${output}\nstandard error:\n${errors}\n"
                      "notice:\n${notice}")
endif()
if(DEFINED ENV{WINEPREFIX})
  file(GLOB logs "$ENV{WINEPREFIX}/drive_c/users/*/AppData/Local/Ornevaldis/Launcher/logs/launcher.log")
  set(log "")
  foreach(found IN LISTS logs)
    file(READ ${found} log)
  endforeach()
  if(NOT log MATCHES "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\.[0-9][0-9][0-9] [+-][0-9][0-9]:[0-9][0-9] \\[[0-9]+\\] fatal: the Microsoft Edge WebView2 Runtime is not installed")
    message(FATAL_ERROR "no fatal line in the log (${logs}):\n${log}")
  endif()
endif()
