# Derives the build settings that follow from others. Run at every configure, so that changing
# LAUNCHER_SERVER_URL on an existing build folder also moves what follows from it.

string(REGEX REPLACE "/+$" "" LAUNCHER_SERVER_URL "${LAUNCHER_SERVER_URL}")

# The runtime files share lives on the deployment server's host unless it is given explicitly.
string(REGEX REPLACE "^[A-Za-z]+://([^/:]+).*$" "\\1" LAUNCHER_SERVER_HOST "${LAUNCHER_SERVER_URL}")
# Windows copies it by its UNC path, \\<server host>\tools\launcher-required-files.zip, which
# CopyFileW opens as it is.
if(LAUNCHER_TOOLS_SHARE)
  set(LAUNCHER_TOOLS_SHARE_URI "${LAUNCHER_TOOLS_SHARE}")
elseif(WIN32)
  set(LAUNCHER_TOOLS_SHARE_URI "\\\\${LAUNCHER_SERVER_HOST}\\tools\\launcher-required-files.zip")
else()
  set(LAUNCHER_TOOLS_SHARE_URI "smb://${LAUNCHER_SERVER_HOST}/tools/launcher-required-files.zip")
endif()
# The generated header holds it in a C++ string literal, where a backslash is written twice.
string(REPLACE "\\" "\\\\" LAUNCHER_TOOLS_SHARE_URI "${LAUNCHER_TOOLS_SHARE_URI}")

if(LAUNCHER_AUTOMATION)
  set(LAUNCHER_AUTOMATION_VALUE true)
else()
  set(LAUNCHER_AUTOMATION_VALUE false)
endif()

if(NOT LAUNCHER_UPDATE_MAX_PACKAGE_BYTES MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR
    "LAUNCHER_UPDATE_MAX_PACKAGE_BYTES must be a whole number of bytes, not '${LAUNCHER_UPDATE_MAX_PACKAGE_BYTES}'")
endif()
