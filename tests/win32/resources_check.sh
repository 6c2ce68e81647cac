#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Reads the resources back from built Windows programs: the icon at every
# size, the version information and each setting of the manifest.
#   resources_check.sh VERSION PROGRAM.exe|PROGRAM.com...
set -euo pipefail
version=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $program: $*" >&2
  failures=$((failures + 1))
}

for program in "$@"; do
  before=$failures
  file=$(basename "$program")
  # The icon as Windows shows it: the group with its images.
  wrestool -x --type=14 "$program" >"$work/icon.ico" 2>/dev/null || true
  sizes=$(icotool -l "$work/icon.ico" 2>/dev/null | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' | sort -n | xargs)
  [[ $sizes == "16x16 24x24 32x32 48x48 256x256" ]] || fail "icon sizes '$sizes'"

  # Version information: UTF-16 strings; read as text with the zeros gone.
  wrestool -x --type=16 --raw "$program" | tr -d '\0' >"$work/version"
  for pair in "ProductName:Quarnelo" "FileVersion:$version" "ProductVersion:$version" \
    "OriginalFilename:$file" "LegalCopyright:Copyright (C) 2026 The Quarnelo developers" \
    "FileDescription:Text-screen video memory benchmark"; do
    key=${pair%%:*} value=${pair#*:}
    grep -aqF "$key$value" "$work/version" || fail "version information lacks $key '$value'"
  done
  # The fixed part: 1.0.0.0 as two 32-bit words after the signature FEEF04BD.
  IFS=. read -r major minor patch <<<"$version"
  expected=$(printf '%08x%08x' $(((major << 16) | minor)) $((patch << 16)))
  fixed=$(wrestool -x --type=16 --raw "$program" | od -An -v -tx1 | tr -d ' \n' |
    sed -n 's/.*bd04effe00000100\(................\).*/\1/p')
  actual=$(sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/g' <<<"$fixed")
  [[ $actual == "$expected" ]] || fail "file version '$actual', wanted '$expected'"

  wrestool -x --type=24 --raw "$program" >"$work/manifest"
  for setting in 'requestedExecutionLevel level="asInvoker"' \
    '>PerMonitorV2, PerMonitor</dpiAwareness>' '>true/pm</dpiAware>' \
    '>UTF-8</activeCodePage>' '>true</longPathAware>' \
    'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
    'supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"' \
    'supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"' \
    'supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"' \
    'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"'; do
    grep -qF "$setting" "$work/manifest" || fail "manifest lacks $setting"
  done
  xmllint --noout "$work/manifest" 2>/dev/null || ! command -v xmllint >/dev/null || fail "manifest is not well-formed XML"
  ((failures > before)) || echo "$program: icon $sizes; version $version; manifest with every setting"
done
exit $((failures > 0))
