# The installable web app around the game's page: the manifest, the icons and favicon (drawn by
# nailgame-icons, a tool of ours run under node at build time), and the service worker with
# this build's name and file digests (MakeWorker.cmake, after the page is linked).
set(NG_WEB_OUT ${CMAKE_CURRENT_BINARY_DIR})
set(NG_WEB_ICONS icon-192.png icon-512.png icon-maskable-512.png apple-touch-icon.png favicon.ico)
list(TRANSFORM NG_WEB_ICONS PREPEND ${NG_WEB_OUT}/ OUTPUT_VARIABLE NG_WEB_ICON_FILES)

add_executable(nailgame-icons ${CMAKE_CURRENT_SOURCE_DIR}/web/tools/MakeIcons.cpp)
target_link_libraries(nailgame-icons PRIVATE nlohmann_json ng_warnings)
set_target_properties(nailgame-icons PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tools)  # not served
target_include_directories(nailgame-icons SYSTEM PRIVATE ${NG_WEB_INCLUDE})
target_link_options(nailgame-icons PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
  -sWASM_ASYNC_COMPILATION=0)  # node's own fetch cannot read a file path
add_custom_command(OUTPUT ${NG_WEB_ICON_FILES}
  # node by hand, not the target's name: CMake would put the toolchain's emulator in front, and
  # the one emcmake sets passes node an option Node.js 20 refuses.
  COMMAND ${NG_NODE} $<TARGET_FILE:nailgame-icons> ${NG_WEB_OUT} ${PROJECT_SOURCE_DIR}/content/materials.json
  DEPENDS nailgame-icons ${PROJECT_SOURCE_DIR}/content/materials.json
  COMMENT "Drawing the web app's icons")
add_custom_command(OUTPUT ${NG_WEB_OUT}/manifest.webmanifest
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/web/manifest.webmanifest ${NG_WEB_OUT}/
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/manifest.webmanifest)

set(NG_WEB_FILES nailgame.html nailgame.js nailgame.wasm nailgame.data manifest.webmanifest ${NG_WEB_ICONS})
list(JOIN NG_WEB_FILES "," NG_WEB_FILE_LIST)
add_custom_command(OUTPUT ${NG_WEB_OUT}/sw.js
  COMMAND ${CMAKE_COMMAND} -DDIR=${NG_WEB_OUT} -DTEMPLATE=${CMAKE_CURRENT_SOURCE_DIR}/web/sw.js.in
          -DFILES=${NG_WEB_FILE_LIST} -P ${CMAKE_CURRENT_SOURCE_DIR}/web/MakeWorker.cmake
  DEPENDS nailgame $<TARGET_FILE:nailgame> ${NG_WEB_ICON_FILES} ${NG_WEB_OUT}/manifest.webmanifest
          ${CMAKE_CURRENT_SOURCE_DIR}/web/sw.js.in ${CMAKE_CURRENT_SOURCE_DIR}/web/MakeWorker.cmake
  COMMENT "Naming the web build and writing its service worker" VERBATIM)
add_custom_target(nailgame-web-app ALL DEPENDS ${NG_WEB_OUT}/sw.js)
