# SPDX-License-Identifier: GPL-2.0-or-later
# Cross build for x86-64 Windows with Debian's mingw-w64 (posix threads).
set(QUARNELO_MINGW_TRIPLE x86_64-w64-mingw32)
set(QUARNELO_MINGW_ARCH_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# 64-bit Windows programs run here under wine64; tests and discovery go through it.
# The wine prefix lives in the build directory: a fresh clone makes its own.
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh)
