# Windows defaults of the build settings.

# The runtime files archive is copied from the server's file share by its UNC path,
# \\<server host>\tools\launcher-required-files.zip, which CopyFileW opens as it is.
set(LAUNCHER_TOOLS_SHARE "\\\\${LAUNCHER_SERVER_HOST}\\tools\\launcher-required-files.zip"
    CACHE STRING "UNC path of the runtime files archive")

# The generated header holds the setting in a C++ string literal, so its backslashes are escaped
# there: a normal variable of the same name, which the cache entry leaves in place.
string(REPLACE "\\" "\\\\" LAUNCHER_TOOLS_SHARE "${LAUNCHER_TOOLS_SHARE}")
