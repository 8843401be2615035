# SPDX-License-Identifier: MIT
# The window's font: the glyphs of code page 437 taken at build time from the VGA console fonts
# of Debian's console-setup-linux, through their Unicode tables, into a constexpr table.
set(SLOPE_CONSOLE_FONT_DIR /usr/share/consolefonts CACHE PATH
    "Where the PC screen fonts (*.psf.gz) of console-setup-linux are")
# In order of preference: the first font that has a glyph gives it.
set(slope_font_names FullGreek-VGA16 Lat15-VGA16)

# The library that holds the table: the window's, or the one that includes this file.
if(NOT DEFINED slope_font_target)
  set(slope_font_target slope_platform_sdl)
endif()

set(slope_font_dir ${CMAKE_CURRENT_BINARY_DIR}/fonts)
file(MAKE_DIRECTORY ${slope_font_dir})
set(slope_fonts)
foreach(name IN LISTS slope_font_names)
  set(packed ${SLOPE_CONSOLE_FONT_DIR}/${name}.psf.gz)
  if(NOT EXISTS ${packed})
    message(FATAL_ERROR "${packed} is missing: install console-setup-linux (scripts/install-deps)")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packed})
  set(unpacked_font ${slope_font_dir}/${name}.psf)
  # Unpacked again only when the package's font is newer: a font rewritten at every configure
  # would make the table, and everything that links it, out of date every time.
  if(NOT EXISTS ${unpacked_font} OR ${packed} IS_NEWER_THAN ${unpacked_font})
    execute_process(COMMAND gzip -dc ${packed} OUTPUT_FILE ${unpacked_font}.part
                    RESULT_VARIABLE unpacked)
    if(NOT unpacked EQUAL 0)
      message(FATAL_ERROR "cannot unpack ${packed}")
    endif()
    file(RENAME ${unpacked_font}.part ${unpacked_font})
  endif()
  list(APPEND slope_fonts ${unpacked_font})
endforeach()

if(CMAKE_CROSSCOMPILING)
  # The generator runs on the build machine, built by its own compiler.
  find_program(SLOPE_HOST_CXX NAMES g++ c++ REQUIRED)
  set(slope_make_font_table ${CMAKE_CURRENT_BINARY_DIR}/slope_make_font_table)
  add_custom_command(
    OUTPUT ${slope_make_font_table}
    COMMAND ${SLOPE_HOST_CXX} -std=c++20 -O1 -I${CMAKE_CURRENT_LIST_DIR}/..
            -I${CMAKE_CURRENT_LIST_DIR}/../../charset/include -I${CMAKE_CURRENT_LIST_DIR}/../include
            ${CMAKE_CURRENT_LIST_DIR}/fontgen/make_font_table.cpp -o ${slope_make_font_table}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fontgen/make_font_table.cpp
    VERBATIM)
else()
  add_executable(slope_make_font_table ${CMAKE_CURRENT_LIST_DIR}/fontgen/make_font_table.cpp)
  target_include_directories(slope_make_font_table PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..
                                                           ${CMAKE_CURRENT_LIST_DIR}/../include)
  target_link_libraries(slope_make_font_table PRIVATE slope_charset slope_warnings)
  set(slope_make_font_table slope_make_font_table)
endif()

set(slope_font_table ${CMAKE_CURRENT_BINARY_DIR}/generated/font_glyphs.inc)
add_custom_command(
  OUTPUT ${slope_font_table}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND ${slope_make_font_table} ${slope_font_table} ${slope_fonts}
  DEPENDS ${slope_make_font_table} ${slope_fonts}
  COMMENT "Taking the code page 437 glyphs from the console fonts"
  VERBATIM)
target_sources(${slope_font_target} PRIVATE ${slope_font_table})
target_include_directories(${slope_font_target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
