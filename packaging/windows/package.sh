#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows release files, into dist/ (run as ./quarnelo.sh package windows):
#   quarnelo-VERSION-win32.zip  quarnelo-VERSION-win32-setup.exe  (32-bit x86)
#   quarnelo-VERSION-win64.zip  quarnelo-VERSION-win64-setup.exe  (x86-64)
#   quarnelo-VERSION-winNN-debug.zip (the debug information of each)
#   SHA256SUMS
# Reproducible: every time comes from SOURCE_DATE_EPOCH (the commit's time by
# default), the zips list their files in one order with one time, and the
# programs carry no link time.
set -euo pipefail
cd "$(dirname "$0")/../.."
here=packaging/windows

scripts/install-deps.sh cmake make gzip console-data googletest g++-mingw-w64-i686-posix \
  g++-mingw-w64-x86-64-posix librsvg2-bin icoutils nsis zip nlohmann-json3-dev

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  if SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then :; else
    # A tree without its history: the newest file in it.
    SOURCE_DATE_EPOCH=$(find . -path ./build -prune -o -path ./dist -prune -o -type f -printf '%T@\n' |
      sort -n | tail -1 | cut -d. -f1)
  fi
fi
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
version=$(sed -n 's/^project(quarnelo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "package: no version in CMakeLists.txt" >&2; exit 1; }
stamp=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y%m%d%H%M.%S)

# Text for Notepad: CRLF line ends.
crlf() { sed 's/\r$//; s/$/\r/' "$@"; }

# The notices of what -static links into the programs, from the Debian
# packages' own copyright files.
notices() {
  echo "Quarnelo's programs are linked with these libraries, whose notices follow."
  echo
  echo "== The GCC runtime libraries (libgcc, libstdc++): GPL version 3 with the"
  echo "== GCC Runtime Library Exception, which lets them be linked into any program."
  echo
  awk '/^GCC RUNTIME LIBRARY EXCEPTION$/ { on = 1 } on { print } on && /requirements of the license of GCC\./ { exit }' \
    /usr/share/doc/gcc-mingw-w64-base/copyright
  echo
  echo "== winpthreads (the threads of the mingw-w64 runtime)"
  echo
  awk '/^Files: mingw-w64-libraries\/winpthreads\/\*$/ { on = 1 }
       on && /^Files: / && !/winpthreads/ { exit } on { print }' /usr/share/doc/mingw-w64-common/copyright
  echo "License: expat (the text of it)"
  awk 'prev == "" && /^License: expat$/ { on = 1; prev = $0; next } on && /^$/ { exit } on { print } { prev = $0 }' \
    /usr/share/doc/mingw-w64-common/copyright
}

# A zip that depends only on its files: one time for all, names sorted,
# no extra fields (owners, Unix times), no folder entries.
make_zip() {
  local zip=$1 dir=$2 top=$3
  rm -f "$zip"
  find "$dir/$top" -exec touch -h -t "$stamp" {} +
  (cd "$dir" && find "$top" -type f | sort | zip -X -D -q -9 "$OLDPWD/$zip" -@)
}

mkdir -p dist
outputs=()
for target in win32:windows-i686:i686-w64-mingw32 win64:windows-x64:x86_64-w64-mingw32; do
  IFS=: read -r arch preset triple <<<"$target"
  echo "--- $arch: build ($preset)"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" --target quarnelo quarnelo_console
  build=build/$preset
  name=quarnelo-$version-$arch
  stage=build/package/$arch
  rm -rf "$stage"
  mkdir -p "$stage/$name" "$stage/$name-debug"
  for program in quarnelo.exe quarnelo.com; do
    # The debug information in a file of its own that gdb finds by its link.
    "$triple-objcopy" --only-keep-debug "$build/bin/$program" "$stage/$name-debug/$program.debug"
    "$triple-objcopy" --strip-all --add-gnu-debuglink="$stage/$name-debug/$program.debug" \
      "$build/bin/$program" "$stage/$name/$program"
  done
  crlf LICENSE >"$stage/$name/LICENSE.txt"
  notices | crlf >"$stage/$name/NOTICES.txt"
  sed "s/@VERSION@/$version/; s/@ARCH@/$arch/" "$here/README.txt.in" | crlf >"$stage/$name/README.txt"
  cp "$build/packaging/windows/quarnelo.ico" "$stage/quarnelo.ico"

  echo "--- $arch: zips"
  make_zip "dist/$name.zip" "$stage" "$name"
  make_zip "dist/$name-debug.zip" "$stage" "$name-debug"
  echo "--- $arch: installer"
  find "$stage/$name" -exec touch -h -t "$stamp" {} +
  makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DARCH="$arch" -DSTAGE="$PWD/$stage/$name" \
    -DICON="$PWD/$stage/quarnelo.ico" \
    -DOUTFILE="$PWD/dist/$name-setup.exe" "$here/installer.nsi"
  outputs+=("$name.zip" "$name-setup.exe" "$name-debug.zip")
done

(cd dist && sha256sum "${outputs[@]}" >SHA256SUMS && cat SHA256SUMS)
