# What `cmake --install` puts on a Linux desktop, and the Debian package that script/package makes
# of it with CPack (a release build: -DLAUNCHER_TESTS=OFF -DLAUNCHER_AUTOMATION=OFF):
#   bin/ornevaldis-launcher
#   share/applications/<desktop id>.desktop        the menu entry; StartupWMClass is the WM_CLASS
#                                                  GTK gives the window: the executable's name
#   share/icons/hicolor/<size>/apps/<desktop id>.* the icon drawn by cmake/AppIcon.cmake, and its SVG
#   share/metainfo/<desktop id>.metainfo.xml       AppStream: description, screenshot, this release
#   share/man/man1/ornevaldis-launcher.1.gz        the manual page
#   share/doc/ornevaldis-launcher/                 copyright and changelog
# The package's dependencies are computed from the executable by dpkg-shlibdeps.
# Release date of the metainfo and changelog: SOURCE_DATE_EPOCH when set (script/package sets it to
# the last commit's date), else the time of configuration.

# A Linux desktop's layout: other systems get their own installer.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

include(GNUInstallDirs)

set(LAUNCHER_DESKTOP_ID "org.ornevaldis.Launcher")
set(LAUNCHER_PACKAGE_NAME "ornevaldis-launcher")
set(LAUNCHER_PACKAGE_HOMEPAGE "https://launcher.ornevaldis.example/" CACHE STRING
    "Product page named by the package and its AppStream data")
set(LAUNCHER_PACKAGE_SCREENSHOT "${LAUNCHER_PACKAGE_HOMEPAGE}screenshots/sign-in.png" CACHE STRING
    "Address of the screenshot shown by software centres")
set(LAUNCHER_PACKAGE_MAINTAINER "Ornevaldis Launcher Team <launcher@ornevaldis.example>" CACHE STRING
    "Maintainer of the package: name <address>")
set(LAUNCHER_SUMMARY "Sign in, install and start the Ornevaldis applications")

string(TIMESTAMP LAUNCHER_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP LAUNCHER_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(launcher_packaging_dir ${CMAKE_SOURCE_DIR}/packaging/linux)
set(launcher_packaging_out ${CMAKE_BINARY_DIR}/generated/packaging)
set(launcher_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${LAUNCHER_PACKAGE_NAME})

configure_file(${launcher_packaging_dir}/launcher.desktop.in
               ${launcher_packaging_out}/${LAUNCHER_DESKTOP_ID}.desktop @ONLY)
configure_file(${launcher_packaging_dir}/launcher.metainfo.xml.in
               ${launcher_packaging_out}/${LAUNCHER_DESKTOP_ID}.metainfo.xml @ONLY)
# The changelog and the manual page are installed compressed, without a name or time stamp in the
# gzip header, so that the same sources give the same bytes.
foreach(name IN ITEMS changelog ornevaldis-launcher.1)
  configure_file(${launcher_packaging_dir}/${name}.in ${launcher_packaging_out}/${name} @ONLY)
  execute_process(COMMAND gzip -9 -n -c ${launcher_packaging_out}/${name}
                  OUTPUT_FILE ${launcher_packaging_out}/${name}.gz
                  RESULT_VARIABLE gzip_status)
  if(NOT gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${launcher_packaging_out}/${name}")
  endif()
endforeach()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS ornevaldis-launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${launcher_packaging_out}/${LAUNCHER_DESKTOP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${launcher_packaging_out}/${LAUNCHER_DESKTOP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS LAUNCHER_APP_ICON_SIZES)
  install(FILES ${LAUNCHER_APP_ICON_DIR}/app-icon-${size}.png RENAME ${LAUNCHER_DESKTOP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${LAUNCHER_APP_ICON_SVG} RENAME ${LAUNCHER_DESKTOP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${launcher_packaging_out}/ornevaldis-launcher.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${launcher_packaging_dir}/copyright ${launcher_packaging_out}/changelog.gz
        DESTINATION ${launcher_doc_dir})

# Installing builds nothing by itself: script/package builds the launcher alone, not the
# development tools that `all` holds.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${LAUNCHER_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ornevaldis")
set(CPACK_PACKAGE_CONTACT ${LAUNCHER_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${LAUNCHER_SUMMARY})
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop launcher for the Ornevaldis suite: it signs the user in against\n"
    "the company's deployment server, lists the deployments available to them,\n"
    "downloads and installs one with live progress, and starts its modules with\n"
    "the user's credentials.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${LAUNCHER_PACKAGE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
