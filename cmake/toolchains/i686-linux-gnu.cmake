# Cross build for 32-bit x86 Linux, run under qemu-i386: the floating-point
# code of the 32-bit Windows build (doubles on the x87 unit, never SSE).
set(QUARNELO_LINUX_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUARNELO_LINUX_ARCH_FLAGS "-m32 -march=i686 -mfpmath=387")
set(QUARNELO_LINUX_EMULATOR qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
