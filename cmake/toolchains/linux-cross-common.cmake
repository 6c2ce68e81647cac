# SPDX-License-Identifier: GPL-2.0-or-later
# What both Linux cross toolchains share; QUARNELO_LINUX_TRIPLE names the
# target and QUARNELO_LINUX_EMULATOR the qemu user-mode program that runs it.
set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_CXX_COMPILER ${QUARNELO_LINUX_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER ${QUARNELO_LINUX_TRIPLE}-gcc REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${QUARNELO_LINUX_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CXX_FLAGS_INIT "${QUARNELO_LINUX_ARCH_FLAGS}")
set(CMAKE_C_FLAGS_INIT "${QUARNELO_LINUX_ARCH_FLAGS}")
# Static programs need no loader or libraries of the target system: qemu runs
# them without -L, and a 64-bit x86 kernel that runs 32-bit programs runs the
# i686 ones directly.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest, test discovery and the tests' child programs run through qemu.
string(MAKE_C_IDENTIFIER "QUARNELO_RUNNER_${QUARNELO_LINUX_EMULATOR}" runner_variable)
find_program(${runner_variable} ${QUARNELO_LINUX_EMULATOR} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${${runner_variable}})
