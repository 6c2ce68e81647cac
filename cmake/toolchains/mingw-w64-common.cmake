# SPDX-License-Identifier: GPL-2.0-or-later
# What both mingw-w64 toolchains share; QUARNELO_MINGW_TRIPLE names the target.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${QUARNELO_MINGW_TRIPLE})

# The -posix compilers give std::thread and friends through winpthreads.
find_program(CMAKE_CXX_COMPILER ${QUARNELO_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_C_COMPILER ${QUARNELO_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${QUARNELO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUARNELO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Reproducible: the same bytes from any checkout's folder (source paths in
# the debug information and in messages are relative to the tree's root).
get_filename_component(_quarnelo_tree "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(CMAKE_CXX_FLAGS_INIT "${QUARNELO_MINGW_ARCH_FLAGS} -ffile-prefix-map=${_quarnelo_tree}/=")
set(CMAKE_C_FLAGS_INIT "${QUARNELO_MINGW_ARCH_FLAGS} -ffile-prefix-map=${_quarnelo_tree}/=")
# One self-contained .exe: the C++ runtime, libgcc and winpthreads linked in,
# so nothing but Windows' own DLLs is needed. No link time in the header, so
# two builds of one commit are the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
