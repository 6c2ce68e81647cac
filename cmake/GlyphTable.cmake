# quarnelo_add_glyph_table(<target>)
#
# Generates the code page 437 glyph table from the console font at build time
# and adds it to <target>'s sources. The font is not kept in the repository:
# it comes from the Debian package console-data, or from QUARNELO_FONT.

include_guard(GLOBAL)

set(QUARNELO_FONT "/usr/share/consolefonts/default8x16.psf.gz"
    CACHE FILEPATH "8x16 PSF console font in code page 437 order (.psf or .psf.gz)")

# Captured here because CMAKE_CURRENT_LIST_DIR means the caller's directory
# once the function runs.
set(_quarnelo_glyph_script "${CMAKE_CURRENT_LIST_DIR}/make_glyph_table.cmake")
get_filename_component(_quarnelo_source_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

function(quarnelo_add_glyph_table target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "quarnelo_add_glyph_table: '${target}' is not a target")
  endif()
  if(NOT EXISTS "${QUARNELO_FONT}")
    message(FATAL_ERROR
      "The console font '${QUARNELO_FONT}' is missing. Install the Debian "
      "package console-data (apt-get install console-data), or point "
      "QUARNELO_FONT at an 8x16 PSF font in code page 437 order.")
  endif()

  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_glyphs")
  set(source "${dir}/vga_glyphs.cpp")

  if(QUARNELO_FONT MATCHES "\\.gz$")
    find_program(QUARNELO_GZIP gzip)
    if(NOT QUARNELO_GZIP)
      message(FATAL_ERROR
        "gzip is needed to unpack '${QUARNELO_FONT}'; install gzip or set "
        "QUARNELO_FONT to an uncompressed .psf")
    endif()
    set(font "${dir}/font.psf")
    add_custom_command(
      OUTPUT "${font}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
      COMMAND "${QUARNELO_GZIP}" -dc "${QUARNELO_FONT}" > "${font}"
      DEPENDS "${QUARNELO_FONT}"
      COMMENT "Unpacking console font"
      VERBATIM)
  else()
    set(font "${QUARNELO_FONT}")
  endif()

  add_custom_command(
    OUTPUT "${source}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
    COMMAND "${CMAKE_COMMAND}" "-DFONT=${font}" "-DOUTPUT=${source}"
            -P "${_quarnelo_glyph_script}"
    DEPENDS "${font}" "${_quarnelo_glyph_script}"
    COMMENT "Generating glyph table"
    VERBATIM)

  target_sources(${target} PRIVATE "${source}")
  # The generated file lives in the build tree but includes the project header.
  set_property(SOURCE "${source}" APPEND PROPERTY
    INCLUDE_DIRECTORIES "${_quarnelo_source_root}")
endfunction()
