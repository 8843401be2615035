# SPDX-License-Identifier: MIT
# The web page: build/web/ holds index.html, slope.js, slope.wasm, the manifest, its icons and the
# service worker, and nothing else is fetched.
set(SLOPE_WEB_DIR ${PROJECT_BINARY_DIR}/../web CACHE PATH "Where the page is put together")
set(slope_web_js ${CMAKE_CURRENT_LIST_DIR}/devices.js)
set(slope_web_page ${CMAKE_CURRENT_LIST_DIR}/index.html)

add_executable(slope_web web_main.cpp)
target_link_libraries(slope_web PRIVATE slope_run_plan slope_run slope_replays slope_host slope_platform_web
                                        slope_warnings)
set_target_properties(slope_web PROPERTIES OUTPUT_NAME slope SUFFIX .js
                                           RUNTIME_OUTPUT_DIRECTORY ${SLOPE_WEB_DIR})
set_property(TARGET slope_web APPEND PROPERTY LINK_DEPENDS ${slope_web_js})
# The game's waits sleep in the browser through ASYNCIFY; its ending is an exception.
target_link_options(slope_web PRIVATE
  -fexceptions
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH
  -sENVIRONMENT=web
  -sFORCE_FILESYSTEM
  -sEXPORTED_FUNCTIONS=_main,_slope_web_demo_text,_slope_web_screen_dump,_slope_web_text_area,_slope_web_scores_text,_slope_web_replay_ranks,_slope_web_run_to_share,_slope_web_input,_slope_web_run_link,_slope_web_fault
  -sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString,HEAP32,HEAPU8
  --pre-js ${slope_web_js})

# The page, its manifest and the desktop's icons beside them.
configure_file(${CMAKE_CURRENT_LIST_DIR}/manifest.webmanifest.in
               ${CMAKE_CURRENT_BINARY_DIR}/manifest.webmanifest @ONLY)
set(slope_web_icon_sizes_px 128 256)
set(slope_web_copies ${SLOPE_WEB_DIR}/index.html ${SLOPE_WEB_DIR}/manifest.webmanifest
                     ${SLOPE_WEB_DIR}/board.js ${SLOPE_WEB_DIR}/race.js)
# The board beside the page, and the races, each a module of its own.
foreach(module board.js race.js)
  add_custom_command(OUTPUT ${SLOPE_WEB_DIR}/${module}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/${module} ${SLOPE_WEB_DIR}/${module}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${module}
    VERBATIM)
endforeach()
add_custom_command(OUTPUT ${SLOPE_WEB_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy ${slope_web_page} ${SLOPE_WEB_DIR}/index.html
  DEPENDS ${slope_web_page}
  VERBATIM)
add_custom_command(OUTPUT ${SLOPE_WEB_DIR}/manifest.webmanifest
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/manifest.webmanifest
          ${SLOPE_WEB_DIR}/manifest.webmanifest
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/manifest.webmanifest
  VERBATIM)
set(slope_web_icons "")
foreach(size IN LISTS slope_web_icon_sizes_px)
  set(icon ${PROJECT_SOURCE_DIR}/data/icons/${size}x${size}/slope.png)
  add_custom_command(OUTPUT ${SLOPE_WEB_DIR}/icons/slope-${size}.png
    COMMAND ${CMAKE_COMMAND} -E copy ${icon} ${SLOPE_WEB_DIR}/icons/slope-${size}.png
    DEPENDS ${icon}
    VERBATIM)
  list(APPEND slope_web_copies ${SLOPE_WEB_DIR}/icons/slope-${size}.png)
  list(APPEND slope_web_icons icons/slope-${size}.png)
endforeach()

# The service worker, written once everything it keeps is there.
set(slope_web_kept index.html slope.js slope.wasm board.js race.js manifest.webmanifest
                   ${slope_web_icons})
string(REPLACE ";" ":" slope_web_kept_arg "${slope_web_kept}")
add_custom_command(OUTPUT ${SLOPE_WEB_DIR}/sw.js
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${CMAKE_CURRENT_LIST_DIR}/sw.js.in
          -DOUTPUT=${SLOPE_WEB_DIR}/sw.js -DWEB_DIR=${SLOPE_WEB_DIR} -DVERSION=${PROJECT_VERSION}
          "-DFILES=${slope_web_kept_arg}" -P ${CMAKE_CURRENT_LIST_DIR}/worker.cmake
  DEPENDS slope_web ${slope_web_copies} ${CMAKE_CURRENT_LIST_DIR}/sw.js.in
          ${CMAKE_CURRENT_LIST_DIR}/worker.cmake
  VERBATIM)
add_custom_target(slope_web_page ALL DEPENDS ${slope_web_copies} ${SLOPE_WEB_DIR}/sw.js)

install(FILES ${slope_web_page} ${SLOPE_WEB_DIR}/slope.js ${SLOPE_WEB_DIR}/slope.wasm
              ${SLOPE_WEB_DIR}/board.js ${SLOPE_WEB_DIR}/race.js
              ${SLOPE_WEB_DIR}/manifest.webmanifest ${SLOPE_WEB_DIR}/sw.js
        DESTINATION ${CMAKE_INSTALL_DATADIR}/slope/web)
foreach(icon IN LISTS slope_web_icons)
  install(FILES ${SLOPE_WEB_DIR}/${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/slope/web/icons)
endforeach()
