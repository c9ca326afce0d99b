# Embeds the built page (LAUNCHER_UI_DIST, made by `npm run build` in ui/) in the launcher: every
# file is compressed with Brotli by a small build tool and written into a generated C++ source
# defining launcher::embedded_page_files(). The source is regenerated whenever a file of
# the page changes, appears or disappears.
#
# When the page has not been built (no index.html in LAUNCHER_UI_DIST), a one-file placeholder
# page that says so is embedded instead and configuring prints a warning: the back end still
# builds and its tests still run. script/bootstrap always builds the page first, so the launcher
# it produces carries the real page.

if(NOT CMAKE_CROSSCOMPILING)
  add_executable(launcher-embed-page ${CMAKE_SOURCE_DIR}/tools/embed-page/embed_page.cpp)
  target_link_libraries(launcher-embed-page PRIVATE PkgConfig::BROTLI)
  set_target_properties(launcher-embed-page PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  set(launcher_embed_page launcher-embed-page)
else()
  # The tool runs on the build machine: built by its own compiler against its own Brotli
  # (Debian: g++, libbrotli-dev), whatever the target.
  find_program(LAUNCHER_HOST_CXX NAMES c++ g++ REQUIRED)
  set(launcher_embed_page ${CMAKE_BINARY_DIR}/tools/launcher-embed-page)
  add_custom_command(
    OUTPUT ${launcher_embed_page}
    COMMAND ${LAUNCHER_HOST_CXX} -std=c++20 -O2 -o ${launcher_embed_page}
            ${CMAKE_SOURCE_DIR}/tools/embed-page/embed_page.cpp -lbrotlienc
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/embed-page/embed_page.cpp
    COMMENT "Building the page embedding tool for the build machine"
    VERBATIM)
endif()

# Globbed with CONFIGURE_DEPENDS so that a new build of the page (new hashed file names) is seen
# at the next build, even when the folder did not exist at the first configuration.
file(GLOB_RECURSE launcher_page_inputs CONFIGURE_DEPENDS ${LAUNCHER_UI_DIST}/*)
if(EXISTS ${LAUNCHER_UI_DIST}/index.html)
  set(launcher_page_dir ${LAUNCHER_UI_DIST})
else()
  message(WARNING "The page is not built (${LAUNCHER_UI_DIST}/index.html is missing): embedding a "
                  "placeholder page. Run `cd ui && npm ci && npm run build` for the real one.")
  set(launcher_page_dir ${CMAKE_SOURCE_DIR}/cmake/placeholder-page)
  file(GLOB_RECURSE launcher_page_inputs CONFIGURE_DEPENDS ${launcher_page_dir}/*)
endif()

set(launcher_page_source ${CMAKE_BINARY_DIR}/generated/embedded_page.cpp)
add_custom_command(
  OUTPUT ${launcher_page_source}
  COMMAND ${launcher_embed_page} ${launcher_page_source} ${launcher_page_dir}
  DEPENDS ${launcher_embed_page} ${launcher_page_inputs}
  COMMENT "Compressing and embedding the page from ${launcher_page_dir}"
  VERBATIM)

add_library(launcher_page STATIC ${launcher_page_source})
target_link_libraries(launcher_page PUBLIC launcher_shell)
