# SPDX-License-Identifier: GPL-2.0-or-later
# quarnelo_add_glyph_table(<target>)
#   Generates the code page 437 glyph table from the console font and adds it
#   to <target>'s sources.
# quarnelo_glyph_icon(<output.svg>)
#   Draws the program's icon with the same glyphs.
#
# Both run while CMake configures, so a font that lacks some of the 256
# characters is refused then, with their names, before anything is built.
# The font is not kept in the repository: it comes from the Debian package
# console-data, or from QUARNELO_FONT.

include_guard(GLOBAL)

set(QUARNELO_FONT "/usr/share/consolefonts/default8x16.psf.gz"
    CACHE FILEPATH "8x16 PSF console font with a Unicode table (.psf or .psf.gz)")

# Captured here because CMAKE_CURRENT_LIST_DIR means the caller's directory
# once the functions run.
set(_quarnelo_glyph_script "${CMAKE_CURRENT_LIST_DIR}/make_glyph_table.cmake")
get_filename_component(_quarnelo_source_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
# The characters the codes stand for: the glyphs draw what the text output translates.
set(_quarnelo_cp437_source "${_quarnelo_source_root}/screen_runtime/core/cp437.cpp")

# Sets <out> to the uncompressed font, unpacking a .psf.gz into the build tree.
function(_quarnelo_unpacked_font out)
  if(NOT EXISTS "${QUARNELO_FONT}")
    message(FATAL_ERROR
      "The console font '${QUARNELO_FONT}' is missing. Install the Debian "
      "package console-data (apt-get install console-data), or point "
      "QUARNELO_FONT at an 8x16 PSF font with a Unicode table.")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${QUARNELO_FONT}" "${_quarnelo_glyph_script}" "${_quarnelo_cp437_source}")
  if(NOT QUARNELO_FONT MATCHES "\\.gz$")
    set(${out} "${QUARNELO_FONT}" PARENT_SCOPE)
    return()
  endif()
  find_program(QUARNELO_GZIP gzip)
  if(NOT QUARNELO_GZIP)
    message(FATAL_ERROR
      "gzip is needed to unpack '${QUARNELO_FONT}'; install gzip or set "
      "QUARNELO_FONT to an uncompressed .psf")
  endif()
  set(dir "${PROJECT_BINARY_DIR}/quarnelo_font")
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND "${QUARNELO_GZIP}" -dc "${QUARNELO_FONT}"
    OUTPUT_FILE "${dir}/font.psf" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not unpack '${QUARNELO_FONT}' (${status})")
  endif()
  set(${out} "${dir}/font.psf" PARENT_SCOPE)
endfunction()

function(_quarnelo_run_glyph_script)
  _quarnelo_unpacked_font(font)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DFONT=${font}" "-DCP437=${_quarnelo_cp437_source}" ${ARGN}
            -P "${_quarnelo_glyph_script}"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    # The script's own message, without CMake's call stack around it.
    string(REGEX MATCH "make_glyph_table: [^\n]*(\n  [^\n]+)*" why "${errors}")
    if(NOT why)
      set(why "${errors}")
    endif()
    string(REGEX REPLACE "\n  " " " why "${why}")
    message(FATAL_ERROR "The font QUARNELO_FONT='${QUARNELO_FONT}' cannot be used: ${why}")
  endif()
endfunction()

function(quarnelo_add_glyph_table target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "quarnelo_add_glyph_table: '${target}' is not a target")
  endif()
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}_glyphs/vga_glyphs.cpp")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${target}_glyphs")
  _quarnelo_run_glyph_script("-DOUTPUT=${source}")
  target_sources(${target} PRIVATE "${source}")
  # The generated file lives in the build tree but includes the project header.
  set_property(SOURCE "${source}" APPEND PROPERTY
    INCLUDE_DIRECTORIES "${_quarnelo_source_root}")
endfunction()

function(quarnelo_glyph_icon output)
  _quarnelo_run_glyph_script("-DICON=${output}")
endfunction()

# For the script's own test.
set_property(GLOBAL PROPERTY QUARNELO_GLYPH_SCRIPT "${_quarnelo_glyph_script}")
set_property(GLOBAL PROPERTY QUARNELO_CP437_SOURCE "${_quarnelo_cp437_source}")
