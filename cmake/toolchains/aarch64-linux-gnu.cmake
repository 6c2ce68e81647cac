# SPDX-License-Identifier: GPL-2.0-or-later
# Cross build for 64-bit ARM Linux, run under qemu-aarch64. There is no x87
# unit there: the runtime forms extended-precision values in software.
set(QUARNELO_LINUX_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUARNELO_LINUX_ARCH_FLAGS "")
set(QUARNELO_LINUX_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
