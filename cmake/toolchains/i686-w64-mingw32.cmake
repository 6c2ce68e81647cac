# SPDX-License-Identifier: GPL-2.0-or-later
# Cross build for 32-bit x86 Windows with Debian's mingw-w64 (posix threads).
set(QUARNELO_MINGW_TRIPLE i686-w64-mingw32)
# Doubles stay on the x87 unit, whose precision the runtime sets to 64-bit
# significands; SSE math would bypass that setting.
set(QUARNELO_MINGW_ARCH_FLAGS "-march=i686 -mfpmath=387")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# Tests run under 32-bit wine (wine32:i386) where the machine runs 32-bit
# programs; elsewhere ctest says that the loader is missing. Tests are listed
# when ctest starts, so building needs no wine. A 32-bit prefix of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEARCH=win32
    QUARNELO_WINE=/usr/lib/wine/wine ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh)
