#!/usr/bin/env bash
# CI for Windows: both mingw-w64 cross builds from this tree; the 32-bit one
# is compiled and linked only (32-bit programs cannot run here), the 64-bit
# one runs its tests and the window end to end under wine64 on Xvfb.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install-deps.sh g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64 xvfb \
  xdotool imagemagick googletest file

jobs=$(nproc)
for preset in windows-i686 windows-x64; do
  echo "--- build $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
done

echo "--- what was built"
i686_exe=build/windows-i686/bin/quarnelo.exe
x64_exe=build/windows-x64/bin/quarnelo.exe
kind=$(file -b "$i686_exe")
echo "$i686_exe: $kind"
[[ $kind == "PE32 executable (GUI) Intel 80386"* ]] || { echo "not a 32-bit x86 GUI program" >&2; exit 1; }
kind=$(file -b "$x64_exe")
echo "$x64_exe: $kind"
[[ $kind == "PE32+ executable (GUI) x86-64"* ]] || { echo "not an x86-64 GUI program" >&2; exit 1; }
for test_exe in unit_tests windows_key_table_tests windows_window_tests windows_process_tests; do
  [[ -f build/windows-i686/bin/$test_exe.exe ]] || { echo "32-bit $test_exe.exe missing" >&2; exit 1; }
done

# Nothing beyond what every Windows has: the C++ runtime is linked in.
windows_own='^(KERNEL32|USER32|GDI32|msvcrt|ADVAPI32|SHELL32|WINMM|ntdll)\.dll$'
for exe in "$i686_exe" "$x64_exe"; do
  objdump=x86_64-w64-mingw32-objdump
  [[ $exe == "$i686_exe" ]] && objdump=i686-w64-mingw32-objdump
  dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  echo "$exe imports:" $dlls
  if grep -viE "$windows_own" <<<"$dlls"; then
    echo "$exe needs a DLL that Windows does not have" >&2
    exit 1
  fi
done

echo "--- wine prefix"
export WINEPREFIX=$PWD/build/windows-x64/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
timeout 300 /usr/lib/wine/wine64 wineboot -i
timeout 120 /usr/lib/wine/wineserver64 -w || true

echo "--- 64-bit tests under wine64, the window end to end (tests/windows/window_run.sh) among them"
display=$((400 + $$ % 90))
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
sleep 1
# A test that fails is run once more: wine's own client and server now and
# then lose each other ("recvmsg: Connection reset by peer") as one run's
# server shuts down while the next starts. A real failure fails twice.
DISPLAY=":$display" ctest --preset windows-x64 -j 2 --no-tests=error --repeat until-pass:2
kill "$xvfb_pid" 2>/dev/null || true
trap - EXIT
