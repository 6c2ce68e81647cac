#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A release as a user gets it, under wine in a prefix of its own: the
# installer run silently, the installed program run headless to its result,
# the Start-menu shortcut and the Add/Remove Programs entry read back, the
# silent uninstall leaving no file, shortcut or key; then the zip's program.
#   installer_run.sh SETUP.exe|none ZIP VERSION WINE_LOADER PREFIX
# ("none": only the zip, where the installer, a 32-bit program, cannot run).
set -euo pipefail
setup=$1 zip=$(realpath "$2") version=$3 loader=$4 prefix=$5
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
[[ -d $prefix/drive_c ]] || { echo "no wine prefix at $prefix" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wine() { timeout 300 "$loader" "$@"; }
settle() { timeout 120 /usr/lib/wine/wineserver -w || true; }
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quarnelo'

# Runs PROGRAM headless with no input to a result file; $1 says which.
run_to_result() {
  local what=$1 program=$2 result=$work/result-$RANDOM.json status=0
  wine "$program" --headless --result-file="$(winepath_of "$result")" </dev/null >"$work/page" 2>"$work/err" || status=$?
  if [[ $status -ne 0 ]] || ! grep -q '"result_seconds": [0-9]' "$result" 2>/dev/null; then
    fail "$what: status $status, result file: $(cat "$result" 2>/dev/null); standard error: $(cat "$work/err")"
  else
    echo "$what: ran headless to its result"
  fi
}
winepath_of() { echo "Z:${1//\//\\}"; }

if [[ $setup != none ]]; then
  setup=$(realpath "$setup")
  echo "--- $(basename "$setup") /S"
  wine "$setup" /S || fail "the installer ended with status $?"
  settle
  dir=$(find "$prefix/drive_c/users" -maxdepth 6 -type d -path '*/AppData/Local/Programs/Quarnelo' | head -1)
  if [[ -z $dir ]]; then
    fail "nothing installed under the user's AppData/Local/Programs"
    exit 1
  fi
  installed=$(cd "$dir" && ls | sort | xargs)
  [[ $installed == "LICENSE.txt NOTICES.txt README.txt quarnelo.com quarnelo.exe uninstall.exe" ]] ||
    fail "installed files: $installed"
  run_to_result "installed quarnelo.exe" "$dir/quarnelo.exe"
  run_to_result "installed quarnelo.com" "$dir/quarnelo.com"

  shortcut=$(find "$prefix/drive_c/users" -maxdepth 9 -path '*/Start Menu/Programs/Quarnelo.lnk' | head -1)
  if [[ -z $shortcut ]]; then
    fail "no Start-menu shortcut"
  else
    # Its target and its icon, both the installed program (UTF-16 in the link).
    links=$(tr -d '\0' <"$shortcut" | grep -aoi 'Programs\\Quarnelo\\quarnelo\.exe' | wc -l)
    ((links >= 1)) || fail "the shortcut does not point at quarnelo.exe"
    echo "shortcut: $shortcut"
  fi

  wine reg query "$key" >"$work/entry" 2>&1 || fail "no uninstall entry $key"
  tr -d '\r' <"$work/entry" >"$work/entry.txt"
  for value in "DisplayName REG_SZ Quarnelo" "DisplayVersion REG_SZ $version" \
    "Publisher REG_SZ The Quarnelo developers" "DisplayIcon REG_SZ .*quarnelo.exe,0" \
    "EstimatedSize REG_DWORD 0x" "UninstallString REG_SZ .*uninstall.exe" "QuietUninstallString REG_SZ .*/S"; do
    read -r name type data <<<"$value"
    grep -Eq "^ +$name +$type +$data" "$work/entry.txt" || fail "the uninstall entry lacks $name ($type $data)"
  done
  size=$(sed -n 's/^ *EstimatedSize *REG_DWORD *0x\([0-9a-f]*\)/\1/p' "$work/entry.txt")
  ((16#${size:-0} > 100)) || fail "EstimatedSize is ${size:-missing} KiB"

  echo "--- uninstall.exe /S"
  wine "$dir/uninstall.exe" /S || fail "the uninstaller ended with status $?"
  settle
  [[ ! -e $dir ]] || fail "left behind: $(find "$dir")"
  [[ -z $shortcut || ! -e $shortcut ]] || fail "the shortcut is left"
  if wine reg query "$key" >/dev/null 2>&1; then fail "the uninstall entry is left"; fi
fi

echo "--- $(basename "$zip")"
mkdir "$work/unzipped"
unzip -q "$zip" -d "$work/unzipped"
top=$work/unzipped/$(basename "$zip" .zip)
run_to_result "the zip's quarnelo.exe" "$top/quarnelo.exe"
run_to_result "the zip's quarnelo.com" "$top/quarnelo.com"
exit $((failures > 0))
