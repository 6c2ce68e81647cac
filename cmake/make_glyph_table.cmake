# SPDX-License-Identifier: GPL-2.0-or-later
# Turns an uncompressed PSF console font (PSF1 or PSF2, 8x16, with a Unicode
# table) into a C++ source defining screen_runtime::vga_glyphs, each
# code page 437 character at its own position whatever order the font keeps
# its glyphs in, and optionally into an SVG icon drawn with those glyphs.
#
#   cmake -DFONT=<font.psf> -DCP437=<cp437.cpp> [-DOUTPUT=<glyphs.cpp>] [-DICON=<icon.svg>]
#         -P make_glyph_table.cmake
#
# CP437 is the runtime's source holding cp437_table, the character each code
# stands for: the glyphs then draw exactly what the text output translates.
# A font that lacks any of the 256 characters is refused, naming them.
#
# This is a CMake script rather than a small host program so that it runs the
# same way when cross-compiling: nothing has to be built for the build machine.

cmake_minimum_required(VERSION 3.16)

foreach(var FONT CP437)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "make_glyph_table: pass -D${var}=<path>")
  endif()
endforeach()
if(NOT OUTPUT AND NOT ICON)
  message(FATAL_ERROR "make_glyph_table: pass -DOUTPUT=<path>, -DICON=<path> or both")
endif()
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

# Sets glyph_offset, font_glyphs, font_kind and table_offset (empty when the
# font has no Unicode table) in the caller after checking the header.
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
    # Mode bit 1: a Unicode table follows the glyphs.
    math(EXPR has_table "${mode} & 2")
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
    # Flag bit 0: a Unicode table follows the glyphs.
    le32(flags "${header}" 12)
    math(EXPR has_table "${flags} & 1")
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
  set(font_glyphs ${count} PARENT_SCOPE)
  set(font_kind ${kind} PARENT_SCOPE)
  if(has_table)
    math(EXPR table "${offset} + ${count} * ${charsize}")
    set(table_offset ${table} PARENT_SCOPE)
  else()
    set(table_offset "" PARENT_SCOPE)
  endif()
endfunction()

# The 256 characters of cp437_table in the runtime's source, as decimal code points.
function(read_cp437_table out)
  file(READ "${CP437}" source)
  string(FIND "${source}" "cp437_table = {" start)
  if(start LESS 0)
    message(FATAL_ERROR "make_glyph_table: no cp437_table in '${CP437}'")
  endif()
  string(SUBSTRING "${source}" ${start} -1 source)
  string(FIND "${source}" "};" end)
  string(SUBSTRING "${source}" 0 ${end} source)
  string(REGEX REPLACE "//[^\n]*" "" source "${source}")
  string(REGEX MATCHALL "0x[0-9A-Fa-f]+" codes "${source}")
  list(LENGTH codes count)
  if(NOT count EQUAL 256)
    message(FATAL_ERROR "make_glyph_table: cp437_table in '${CP437}' has ${count} entries, not 256")
  endif()
  set(decimal "")
  foreach(code IN LISTS codes)
    math(EXPR value "${code}")
    list(APPEND decimal ${value})
  endforeach()
  set(${out} "${decimal}" PARENT_SCOPE)
endfunction()

# Reads the Unicode table: sets glyphs_of_<code point> in the caller to the
# glyphs that draw it. Sequences (a base and combining marks) are skipped:
# code page 437 has none.
function(read_unicode_table)
  file(SIZE "${FONT}" size)
  math(EXPR length "${size} - ${table_offset}")
  if(length LESS 1)
    fail("says it has a Unicode table, but nothing follows its glyphs")
  endif()
  read_hex(table ${table_offset} ${length})
  set(glyph 0)
  set(in_sequence FALSE)
  set(seen "")
  if(font_kind STREQUAL "PSF1")
    # Little-endian 16-bit values; FFFF ends a glyph's entry, FFFE starts its sequences.
    math(EXPR last "${length} / 2 - 1")
    foreach(index RANGE ${last})
      math(EXPR pos "${index} * 4")
      string(SUBSTRING "${table}" ${pos} 4 pair)
      string(SUBSTRING "${pair}" 0 2 low)
      string(SUBSTRING "${pair}" 2 2 high)
      math(EXPR value "0x${high}${low}")
      if(value EQUAL 65535)
        math(EXPR glyph "${glyph} + 1")
        set(in_sequence FALSE)
      elseif(value EQUAL 65534)
        set(in_sequence TRUE)
      elseif(NOT in_sequence)
        list(APPEND glyphs_of_${value} ${glyph})
        list(APPEND seen ${value})
      endif()
    endforeach()
  else()
    # UTF-8; FF ends a glyph's entry, FE starts its sequences.
    math(EXPR last "${length} - 1")
    set(remaining 0)
    foreach(index RANGE ${last})
      math(EXPR pos "${index} * 2")
      string(SUBSTRING "${table}" ${pos} 2 pair)
      math(EXPR byte "0x${pair}")
      if(byte EQUAL 255)
        math(EXPR glyph "${glyph} + 1")
        set(in_sequence FALSE)
        set(remaining 0)
      elseif(byte EQUAL 254)
        set(in_sequence TRUE)
      elseif(remaining GREATER 0 AND byte GREATER_EQUAL 128 AND byte LESS 192)
        math(EXPR value "(${value} << 6) | (${byte} & 63)")
        math(EXPR remaining "${remaining} - 1")
        if(remaining EQUAL 0 AND NOT in_sequence)
          list(APPEND glyphs_of_${value} ${glyph})
          list(APPEND seen ${value})
        endif()
      elseif(byte LESS 128)
        set(remaining 0)
        if(NOT in_sequence)
          list(APPEND glyphs_of_${byte} ${glyph})
          list(APPEND seen ${byte})
        endif()
      elseif(byte GREATER_EQUAL 240)
        math(EXPR value "${byte} & 7")
        set(remaining 3)
      elseif(byte GREATER_EQUAL 224)
        math(EXPR value "${byte} & 15")
        set(remaining 2)
      elseif(byte GREATER_EQUAL 192)
        math(EXPR value "${byte} & 31")
        set(remaining 1)
      else()
        fail("has a malformed UTF-8 Unicode table (byte ${pair} at table offset ${index})")
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES seen)
  foreach(value IN LISTS seen)
    set(glyphs_of_${value} "${glyphs_of_${value}}" PARENT_SCOPE)
  endforeach()
endfunction()

parse_header()
if(table_offset STREQUAL "")
  fail("has no Unicode table, so its glyphs cannot be placed at their code page 437 positions")
endif()
read_unicode_table()
read_cp437_table(characters)

# Each code's glyph: the glyph at the code's own position when it draws the
# character (so a font in code page 437 order is taken as it is), else the
# first glyph that does.
set(placement "")
set(missing "")
set(code 0)
foreach(character IN LISTS characters)
  set(candidates "${glyphs_of_${character}}")
  list(FIND candidates ${code} own)
  if(NOT own EQUAL -1)
    list(APPEND placement ${code})
  elseif(NOT candidates STREQUAL "")
    list(GET candidates 0 first)
    list(APPEND placement ${first})
  else()
    list(APPEND placement 0)
    math(EXPR hex_code "${code}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR hex_character "${character}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${hex_character}" 2 -1 digits)
    string(TOUPPER "${digits}" digits)
    string(LENGTH "${digits}" width)
    while(width LESS 4)
      string(PREPEND digits "0")
      math(EXPR width "${width} + 1")
    endwhile()
    list(APPEND missing "U+${digits} (code ${code})")
  endif()
  math(EXPR code "${code} + 1")
endforeach()
if(missing)
  list(LENGTH missing missing_count)
  list(JOIN missing ", " missing_text)
  fail("lacks ${missing_count} of the 256 code page 437 characters: ${missing_text}")
endif()

math(EXPR font_bytes "${font_glyphs} * ${glyph_bytes}")
read_hex(glyph_hex ${glyph_offset} ${font_bytes})

# Rows of glyph `code` (a code page 437 code) as 16 two-digit hex strings.
function(glyph_rows out code)
  list(GET placement ${code} glyph)
  math(EXPR pos "${glyph} * ${glyph_bytes} * 2")
  set(rows "")
  foreach(row RANGE 15)
    math(EXPR at "${pos} + ${row} * 2")
    string(SUBSTRING "${glyph_hex}" ${at} 2 pair)
    list(APPEND rows ${pair})
  endforeach()
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

# Writes only when the text changes, so a new configure rebuilds nothing.
function(write_if_changed path text)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  # Through a temporary so an interrupted run never leaves a half file that
  # looks up to date.
  file(WRITE "${path}.tmp" "${text}")
  file(RENAME "${path}.tmp" "${path}")
endfunction()

if(ICON)
  # The program's name in its own glyphs: a yellow "Q" on the blue of its
  # screen, beside a white block cursor, in two 8x16 cells.
  set(paths "")
  set(left 0)
  foreach(cell "81;#FFFF55" "220;#FFFFFF")
    list(GET cell 0 code)
    list(GET cell 1 colour)
    glyph_rows(rows ${code})
    set(path "")
    set(y 0)
    foreach(pair IN LISTS rows)
      math(EXPR bits "0x${pair}")
      foreach(bit RANGE 7)
        math(EXPR lit "(${bits} >> (7 - ${bit})) & 1")
        if(lit)
          math(EXPR x "${left} + ${bit}")
          string(APPEND path "M${x} ${y}h1v1h-1z")
        endif()
      endforeach()
      math(EXPR y "${y} + 1")
    endforeach()
    string(APPEND paths "  <path fill=\"${colour}\" d=\"${path}\"/>\n")
    math(EXPR left "${left} + 8")
  endforeach()
  write_if_changed("${ICON}" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 16 16\" shape-rendering=\"crispEdges\">
  <rect width=\"16\" height=\"16\" fill=\"#0000AA\"/>
${paths}</svg>
")
endif()

if(NOT OUTPUT)
  return()
endif()

set(body "")
foreach(code RANGE 255)
  glyph_rows(rows ${code})
  list(TRANSFORM rows PREPEND "0x")
  list(JOIN rows "," line)
  string(APPEND body "    {{${line}}}, // ${code}\n")
endforeach()

get_filename_component(font_name "${FONT}" NAME)
set(source "// Generated at build time from ${font_name} by make_glyph_table.cmake.
#include \"screen_runtime/core/glyphs.hpp\"

namespace screen_runtime {

const std::array<std::array<std::uint8_t, 16>, 256> vga_glyphs = {{
${body}}};

}  // namespace screen_runtime
")

write_if_changed("${OUTPUT}" "${source}")
