# Turns an uncompressed PSF console font (PSF1 or PSF2, 8x16, at least 256
# glyphs in code page 437 order) into a C++ source defining
# screen_runtime::detail::vga_glyphs.
#
#   cmake -DFONT=<font.psf> -DOUTPUT=<glyphs.cpp> -P make_glyph_table.cmake
#
# This is a CMake script rather than a small host program so that it runs the
# same way when cross-compiling: nothing has to be built for the build machine.

cmake_minimum_required(VERSION 3.16)

foreach(var FONT OUTPUT)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "make_glyph_table: pass -D${var}=<path>")
  endif()
endforeach()
if(NOT EXISTS "${FONT}")
  message(FATAL_ERROR "make_glyph_table: font file '${FONT}' does not exist")
endif()

set(glyph_count 256)
set(glyph_bytes 16)

function(fail why)
  message(FATAL_ERROR "make_glyph_table: '${FONT}' ${why}")
endfunction()

# Reads `length` bytes at `offset` as lowercase hex; fails if the file is short.
function(read_hex out offset length)
  file(READ "${FONT}" hex OFFSET ${offset} LIMIT ${length} HEX)
  string(LENGTH "${hex}" got)
  math(EXPR want "${length} * 2")
  if(NOT got EQUAL want)
    fail("is truncated: wanted ${length} bytes at offset ${offset}")
  endif()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# Little-endian unsigned 32-bit field at byte `index` of a hex string.
function(le32 out hex index)
  set(value "")
  foreach(byte 3 2 1 0)
    math(EXPR pos "(${index} + ${byte}) * 2")
    string(SUBSTRING "${hex}" ${pos} 2 pair)
    string(APPEND value "${pair}")
  endforeach()
  math(EXPR value "0x${value}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

function(byte_at out hex index)
  math(EXPR pos "${index} * 2")
  string(SUBSTRING "${hex}" ${pos} 2 pair)
  math(EXPR value "0x${pair}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# Sets glyph_offset in the caller after checking the header.
function(parse_header)
  file(SIZE "${FONT}" size)
  if(size LESS 4)
    fail("is too short to be a PSF font")
  endif()
  read_hex(magic 0 4)
  string(SUBSTRING "${magic}" 0 4 magic1)
  if(magic1 STREQUAL "3604")
    read_hex(header 0 4)
    byte_at(mode "${header}" 2)
    byte_at(charsize "${header}" 3)
    # Mode bit 0 doubles the glyph count to 512.
    math(EXPR count "256 << (${mode} & 1)")
    set(height ${charsize})
    set(width 8)
    set(offset 4)
    set(kind "PSF1")
  elseif(magic STREQUAL "72b54a86")
    if(size LESS 32)
      fail("is too short for a PSF2 header")
    endif()
    read_hex(header 0 32)
    le32(offset "${header}" 8)
    le32(count "${header}" 16)
    le32(charsize "${header}" 20)
    le32(height "${header}" 24)
    le32(width "${header}" 28)
    set(kind "PSF2")
  else()
    fail("is not a PSF font (magic bytes ${magic}); pass the decompressed .psf")
  endif()
  if(NOT width EQUAL 8 OR NOT height EQUAL 16 OR NOT charsize EQUAL ${glyph_bytes})
    fail("is a ${width}x${height} ${kind} font with ${charsize}-byte glyphs; an 8x16 font with 16-byte glyphs is needed")
  endif()
  if(count LESS ${glyph_count})
    fail("has only ${count} glyphs; at least ${glyph_count} are needed")
  endif()
  set(glyph_offset ${offset} PARENT_SCOPE)
endfunction()

parse_header()
math(EXPR table_bytes "${glyph_count} * ${glyph_bytes}")
read_hex(glyph_hex ${glyph_offset} ${table_bytes})

set(body "")
math(EXPR last "${glyph_count} - 1")
foreach(code RANGE ${last})
  set(line "    {{")
  foreach(row RANGE 15)
    math(EXPR pos "(${code} * ${glyph_bytes} + ${row}) * 2")
    string(SUBSTRING "${glyph_hex}" ${pos} 2 pair)
    if(row GREATER 0)
      string(APPEND line ",")
    endif()
    string(APPEND line "0x${pair}")
  endforeach()
  string(APPEND line "}}, // ${code}\n")
  string(APPEND body "${line}")
endforeach()

get_filename_component(font_name "${FONT}" NAME)
set(source "// Generated at build time from ${font_name} by make_glyph_table.cmake.
#include \"screen_runtime/core/glyphs.hpp\"

namespace screen_runtime::detail {

const std::array<std::array<std::uint8_t, 16>, 256> vga_glyphs = {{
${body}}};

}  // namespace screen_runtime::detail
")

# Write through a temporary so an interrupted run never leaves a half file
# that looks up to date.
file(WRITE "${OUTPUT}.tmp" "${source}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
