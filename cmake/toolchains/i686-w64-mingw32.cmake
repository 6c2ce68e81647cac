# Cross build for 32-bit x86 Windows with Debian's mingw-w64 (posix threads).
set(QUARNELO_MINGW_TRIPLE i686-w64-mingw32)
# Doubles stay on the x87 unit, whose precision the runtime sets to 64-bit
# significands; SSE math would bypass that setting.
set(QUARNELO_MINGW_ARCH_FLAGS "-march=i686 -mfpmath=387")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
