#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages named on the command line that are missing:
# as root directly; otherwise through sudo, which may ask for a password when
# there is a terminal to ask on; otherwise says what to install and fails.
set -euo pipefail

# Another apt (an unattended upgrade, a second build) may hold the lock for a
# while: wait for it rather than fail.
lock=(-o DPkg::Lock::Timeout=600)

# apt-get update takes the package lists' lock without waiting for it (the
# timeout above is dpkg's): while another apt holds it, try again.
update_lists() {
  local try output
  for try in $(seq 120); do
    if output=$("${as_root[@]}" apt-get "${lock[@]}" update -q 2>&1); then
      printf '%s\n' "$output"
      return 0
    fi
    grep -q 'Could not get lock' <<<"$output" || { printf '%s\n' "$output" >&2; return 1; }
    ((try == 1)) && echo "quarnelo: another apt holds the package lists; waiting" >&2
    sleep 5
  done
  printf '%s\n' "$output" >&2
  return 1
}

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
# --update: only read the package lists anew (as root).
if [[ ${1:-} == --update ]]; then
  update_lists
  exit
fi

missing=()
for package in "$@"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  :
elif command -v sudo >/dev/null && { [[ -t 0 ]] || sudo -n true 2>/dev/null; }; then
  as_root=(sudo)
else
  echo "quarnelo: these Debian packages are needed: ${missing[*]}" >&2
  echo "quarnelo: install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "quarnelo: installing ${missing[*]}" >&2
# A fresh system's package lists may be empty or stale: read them anew when
# any package is unknown to them.
for package in "${missing[@]}"; do
  if ! apt-cache show "$package" >/dev/null 2>&1; then
    update_lists
    break
  fi
done
# sudo resets the environment, so the frontend goes on apt's command line.
if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}"; then
  # Lists that name a package whose version has since left the mirror.
  update_lists
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi
