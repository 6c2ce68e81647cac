#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# CI for Windows: both mingw-w64 cross builds from this tree. Where this
# machine runs 32-bit programs, the 32-bit one runs its whole suite under
# 32-bit wine on Xvfb, the window end to end among it, and the 64-bit one its
# unit, number, thread and robustness tests under wine64; elsewhere the
# 64-bit one runs the whole suite and the 32-bit one is only linked. Then the release files
# (./quarnelo.sh package windows), each installer installed, run and
# uninstalled under wine, and each zip's program run.
set -euo pipefail
cd "$(dirname "$0")/../.."
step_started=$SECONDS

scripts/install-deps.sh g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64 xvfb \
  xdotool imagemagick googletest file librsvg2-bin icoutils nsis zip unzip tmux nlohmann-json3-dev

# The probe: a static 32-bit Linux program, which runs only where the kernel
# runs 32-bit x86 programs at all.
# Its C library too: without it the probe would not link, and say "no".
scripts/install-deps.sh gcc-i686-linux-gnu libc6-dev-i386-cross
probe_dir=$(mktemp -d)
printf 'int main(void) { return 0; }\n' >"$probe_dir/probe.c"
i686-linux-gnu-gcc -static -o "$probe_dir/probe" "$probe_dir/probe.c"
runs_32_bit=false
"$probe_dir/probe" 2>/dev/null && runs_32_bit=true
rm -rf "$probe_dir"

# Where the 32-bit suite runs whole, the 64-bit one runs the tests its own
# processor and data model decide (see below), and only those are built.
x64_targets=()
if $runs_32_bit; then
  x64_targets=(--target quarnelo quarnelo_console unit_tests report_tests measures_tests
    windows_key_table_tests windows_console_tests threads_tests robustness_tests number_dump)
fi
x64_unbuilt='^(e2e_tests|windows_window_tests|windows_process_tests)_NOT_BUILT$'

jobs=$(nproc)
for preset in windows-i686 windows-x64; do
  echo "--- build $preset"
  # The tests' own code without debug information: no debugger reads it
  # under wine, and it made a third of their compile time. The programs keep
  # theirs, for the release's debug zips.
  cmake --preset "$preset" -DQUARNELO_TEST_CODE_OPTIONS="-Og;-g0"
  if [[ $preset == windows-x64 ]]; then
    cmake --build --preset "$preset" -j "$jobs" "${x64_targets[@]}"
  else
    cmake --build --preset "$preset" -j "$jobs"
  fi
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

# A fresh prefix for one wine: $1 the loader, $2 the prefix, then variables.
make_prefix() {
  local loader=$1 prefix=$2
  shift 2
  env WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= "$@" \
    timeout 300 "$loader" wineboot -i
  WINEPREFIX="$prefix" timeout 120 /usr/lib/wine/wineserver -w || true
}

# The output ctest kept of test $2 in build directory $1.
test_output() {
  awk -v name="$2" '
    /^[0-9]+\/[0-9]+ Testing: / { on = (substr($0, index($0, ": ") + 2) == name) }
    on { print }
    /^<end of output>$/ { on = 0 }' "$1/Testing/Temporary/LastTest.log"
}

# Runs ctest in build directory $1 with the arguments after it. A test that
# failed because wine's own client and server lost each other ("recvmsg:
# Connection reset by peer", as one run's server shuts down while the next
# starts) runs once more, and says so; any other failure fails the step.
#
# The prefix's wine server stays up for the whole run (wineserver -p): left
# to itself it stops a few seconds after its last program, and the next test
# then waits about 3 s for a new one, which made three quarters of the
# suite's time.
# $2 is the prefix's wine loader: it starts wine's own services first, with
# no output of ctest's to hold open for as long as the server lives.
run_wine_tests() {
  local dir=$1 loader=$2
  shift 2
  local failed=$dir/Testing/Temporary/LastTestsFailed.log
  rm -f "$failed"
  WINEPREFIX="$PWD/$dir/wineprefix" /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
  # On the tests' display: the desktop it starts is the one their windows open on.
  DISPLAY=":$display" WINEPREFIX="$PWD/$dir/wineprefix" WINEDEBUG=-all timeout 300 "$loader" wineboot \
    </dev/null >/dev/null 2>&1 || true
  local status=0
  run_wine_tests_once "$dir" "$failed" "$@" || status=$?
  WINEPREFIX="$PWD/$dir/wineprefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  return "$status"
}

run_wine_tests_once() {
  local dir=$1 failed=$2
  shift 2
  DISPLAY=":$display" ctest --test-dir "$dir" -j 2 --no-tests=error --output-on-failure "$@" && return 0
  [[ -s $failed ]] || { echo "ctest failed before any test ended" >&2; return 1; }
  local name names=() pattern=""
  while IFS= read -r name; do
    name=${name#*:}
    if ! test_output "$dir" "$name" | grep -q "recvmsg: Connection reset by peer"; then
      echo "$name failed on its own (see its output above)" >&2
      return 1
    fi
    echo "retrying $name: wine lost its server (recvmsg: Connection reset by peer)"
    names+=("$name")
  done <"$failed"
  for name in "${names[@]}"; do
    pattern+="${pattern:+|}$(sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$name")"
  done
  DISPLAY=":$display" ctest --test-dir "$dir" --no-tests=error --output-on-failure -R "^($pattern)\$"
}

echo "--- X display for the wine tests"
display=$((400 + $$ % 90))
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset &
xvfb_pid=$!
stop_all() {
  kill "$xvfb_pid" 2>/dev/null || true
  local dir
  for dir in build/windows-x64 build/windows-i686; do
    [[ -d $dir/wineprefix ]] && WINEPREFIX="$PWD/$dir/wineprefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  done
}
trap stop_all EXIT
sleep 1

# Each prefix is made once, fresh; the release checks get a copy of it as it
# was before any test ran in it.
release_prefix=$PWD/build/wineprefix-release
fresh_prefix() {
  local loader=$1 dir=$2 copy=$3
  shift 3
  rm -rf "$dir" "$copy"
  make_prefix "$loader" "$dir" "$@"
  cp -a "$dir" "$copy"
}

if $runs_32_bit; then
  # The window, the prompt and the other end-to-end runs are the same code in
  # both programs: they run for the 32-bit one below, the one Windows users
  # are given first. The 64-bit one runs what its own processor and data
  # model decide: every unit, number, thread and robustness test.
  x64_tests=(-L '^(unit|numbers|threads|robustness)$')
else
  echo "--- 64-bit tests under wine64, the window end to end (tests/win32/window_run.sh) among them"
fi
fresh_prefix /usr/lib/wine/wine64 "$PWD/build/windows-x64/wineprefix" "$release_prefix-64"

# Check of the 64-bit suite where it runs narrowed: a test binary left out of
# the build above is listed as NAME_NOT_BUILT, with no label, which the
# label filter passes over in silence.
check_x64_built() {
  local unbuilt unexpected
  unbuilt=$(ctest --test-dir build/windows-x64 -N | sed -n 's/^ *Test *#[0-9]*: \([^ ]*_NOT_BUILT\)$/\1/p')
  unexpected=$(grep -Ev "$x64_unbuilt" <<<"$unbuilt" || true)
  [[ -z $unexpected ]] || { echo "64-bit test binaries not built: $unexpected" >&2; return 1; }
  echo "not built for the 64-bit suite:" $unbuilt
}

if ! $runs_32_bit; then
  run_wine_tests build/windows-x64 /usr/lib/wine/wine64
  echo "this machine does not run 32-bit x86 programs: the 32-bit Windows tests are built, not run"
else
  # The two suites at once: under wine a test mostly waits (for the server,
  # for the window), so each alone leaves the processors half idle. The
  # 64-bit one's output follows when it is done.
  x64_log=build/windows-x64/wine-tests.log
  run_wine_tests build/windows-x64 /usr/lib/wine/wine64 "${x64_tests[@]}" >"$x64_log" 2>&1 &
  x64_pid=$!

  echo "--- 32-bit tests under 32-bit wine"
  started=$SECONDS
  if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
    dpkg --add-architecture i386
    scripts/install-deps.sh --update
    apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 wine32:i386
  fi
  [[ -x /usr/lib/wine/wine ]] || { echo "wine32:i386 gave no /usr/lib/wine/wine" >&2; exit 1; }
  echo "32-bit wine ready in $((SECONDS - started)) s"
  started=$SECONDS
  fresh_prefix /usr/lib/wine/wine "$PWD/build/windows-i686/wineprefix" "$release_prefix-32" WINEARCH=win32
  # Every test, every label: this is the program Windows users run.
  i686_status=0
  run_wine_tests build/windows-i686 /usr/lib/wine/wine || i686_status=$?
  echo "32-bit tests ended in $((SECONDS - started)) s"

  x64_status=0
  wait "$x64_pid" || x64_status=$?
  echo "--- 64-bit tests under wine64 (beside the 32-bit ones)"
  cat "$x64_log"
  ((x64_status == 0 && i686_status == 0)) || exit 1
  check_x64_built
fi

echo "--- the release files"
started=$SECONDS
packaging/windows/package.sh
(cd dist && sha256sum -c SHA256SUMS)
version=$(sed -n 's/^project(quarnelo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
echo "release files made in $((SECONDS - started)) s"

echo "--- the installers and zips under wine"
# An NSIS installer is a 32-bit program, the win64 one too: without 32-bit
# programs only the zips' programs can be run.
started=$SECONDS
setup64=none setup32=none
if $runs_32_bit; then
  setup64=dist/quarnelo-$version-win64-setup.exe
  setup32=dist/quarnelo-$version-win32-setup.exe
else
  echo "this machine does not run 32-bit x86 programs: the installers are built, not run"
fi
tests/win32/installer_run.sh "$setup64" "dist/quarnelo-$version-win64.zip" "$version" /usr/lib/wine/wine64 \
  "$release_prefix-64"
if $runs_32_bit; then
  tests/win32/installer_run.sh "$setup32" "dist/quarnelo-$version-win32.zip" "$version" /usr/lib/wine/wine \
    "$release_prefix-32"
fi
echo "installers checked in $((SECONDS - started)) s"

kill "$xvfb_pid" 2>/dev/null || true
trap - EXIT
echo "the Windows step took $((SECONDS - step_started)) s"
