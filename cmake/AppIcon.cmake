# The application icon, from one picture: assets/app-icon.svg. At build time rsvg-convert draws it
# at the sizes the desktop uses (48, 128 and 256 px, into generated/icon/); the 48 px drawing is
# turned into raw RGBA by ImageMagick and embedded in the launcher as its window icon
# (launcher::kAppIconRgba, target launcher_app_icon). The packages install the same PNGs; on Windows
# they become app-icon.ico, the executable's icon (LAUNCHER_APP_ICON_RC) and the installer's.
# Everything is drawn again when the SVG changes.

find_program(LAUNCHER_RSVG_CONVERT rsvg-convert REQUIRED)  # Debian: librsvg2-bin
find_program(LAUNCHER_MAGICK_CONVERT convert REQUIRED)     # Debian: imagemagick

set(LAUNCHER_APP_ICON_SVG ${CMAKE_SOURCE_DIR}/assets/app-icon.svg)
set(LAUNCHER_APP_ICON_SIZES 48 128 256)
set(LAUNCHER_APP_ICON_DIR ${CMAKE_BINARY_DIR}/generated/icon)

set(launcher_icon_pngs)
set(launcher_icon_draw)
foreach(size IN LISTS LAUNCHER_APP_ICON_SIZES)
  list(APPEND launcher_icon_pngs ${LAUNCHER_APP_ICON_DIR}/app-icon-${size}.png)
  list(APPEND launcher_icon_draw COMMAND ${LAUNCHER_RSVG_CONVERT} --width=${size} --height=${size}
       --keep-aspect-ratio --output=${LAUNCHER_APP_ICON_DIR}/app-icon-${size}.png ${LAUNCHER_APP_ICON_SVG})
endforeach()

set(launcher_icon_rgba ${LAUNCHER_APP_ICON_DIR}/app-icon-48.rgba)
set(launcher_icon_source ${LAUNCHER_APP_ICON_DIR}/app_icon_pixels.cpp)
add_custom_command(
  OUTPUT ${launcher_icon_pngs} ${launcher_icon_rgba} ${launcher_icon_source}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LAUNCHER_APP_ICON_DIR}
  ${launcher_icon_draw}
  # PNG keeps colours unassociated with alpha, which is what the window icon wants.
  COMMAND ${LAUNCHER_MAGICK_CONVERT} ${LAUNCHER_APP_ICON_DIR}/app-icon-48.png -depth 8 rgba:${launcher_icon_rgba}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${launcher_icon_rgba} -DOUTPUT=${launcher_icon_source} -DSIZE=48
          -P ${CMAKE_SOURCE_DIR}/cmake/WriteAppIconSource.cmake
  DEPENDS ${LAUNCHER_APP_ICON_SVG} ${CMAKE_SOURCE_DIR}/cmake/WriteAppIconSource.cmake
  COMMENT "Drawing the application icon from ${LAUNCHER_APP_ICON_SVG}"
  VERBATIM)

add_library(launcher_app_icon STATIC ${launcher_icon_source})
target_link_libraries(launcher_app_icon PUBLIC launcher_shell)

if(WIN32)
  set(LAUNCHER_APP_ICON_ICO ${LAUNCHER_APP_ICON_DIR}/app-icon.ico)
  add_custom_command(
    OUTPUT ${LAUNCHER_APP_ICON_ICO}
    COMMAND ${LAUNCHER_MAGICK_CONVERT} ${LAUNCHER_APP_ICON_DIR}/app-icon-256.png
            -define icon:auto-resize=256,128,48,32,16 ${LAUNCHER_APP_ICON_ICO}
    DEPENDS ${LAUNCHER_APP_ICON_DIR}/app-icon-256.png
    COMMENT "Making the Windows icon from the application icon"
    VERBATIM)
  set(LAUNCHER_APP_ICON_RC ${LAUNCHER_APP_ICON_DIR}/app_icon.rc)
  file(CONFIGURE OUTPUT ${LAUNCHER_APP_ICON_RC} CONTENT "1 ICON \"${LAUNCHER_APP_ICON_ICO}\"\n")
  set_source_files_properties(${LAUNCHER_APP_ICON_RC} PROPERTIES OBJECT_DEPENDS ${LAUNCHER_APP_ICON_ICO})
endif()
