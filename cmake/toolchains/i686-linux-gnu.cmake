# SPDX-License-Identifier: GPL-2.0-or-later
# Cross build for 32-bit x86 Linux, run under qemu-i386: the floating-point
# code of the 32-bit Windows build (doubles on the x87 unit, never SSE).
set(QUARNELO_LINUX_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUARNELO_LINUX_ARCH_FLAGS "-m32 -march=i686 -mfpmath=387")
# A kernel with 32-bit x86 support runs the programs itself: "env" then runs
# them natively, which also runs the tests qemu-i386 cannot (signals).
set(QUARNELO_I686_RUNNER qemu-i386 CACHE STRING "What runs the i686 programs: qemu-i386, or env (natively)")
set(QUARNELO_LINUX_EMULATOR ${QUARNELO_I686_RUNNER})
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
