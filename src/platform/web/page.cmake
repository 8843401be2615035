# SPDX-License-Identifier: MIT
# The web page: build/web/ holds index.html, slope.js and slope.wasm, and nothing else is fetched.
set(SLOPE_WEB_DIR ${PROJECT_BINARY_DIR}/../web CACHE PATH "Where the page is put together")
set(slope_web_js ${CMAKE_CURRENT_LIST_DIR}/devices.js)
set(slope_web_page ${CMAKE_CURRENT_LIST_DIR}/index.html)

add_executable(slope_web web_main.cpp)
target_link_libraries(slope_web PRIVATE slope_run slope_host slope_platform_web slope_warnings)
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
  -sEXPORTED_FUNCTIONS=_main,_slope_web_demo_text,_slope_web_screen_dump,_slope_web_text_area
  -sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString,HEAP32
  --pre-js ${slope_web_js})
add_custom_command(OUTPUT ${SLOPE_WEB_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy ${slope_web_page} ${SLOPE_WEB_DIR}/index.html
  DEPENDS ${slope_web_page}
  VERBATIM)
add_custom_target(slope_web_page ALL DEPENDS ${SLOPE_WEB_DIR}/index.html)
install(FILES ${slope_web_page} ${SLOPE_WEB_DIR}/slope.js ${SLOPE_WEB_DIR}/slope.wasm
        DESTINATION ${CMAKE_INSTALL_DATADIR}/slope/web)
