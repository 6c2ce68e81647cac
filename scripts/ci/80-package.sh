#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian packages: built from the tracked files with Debian's hardening
# flags, checked by lintian, desktop-file-validate, appstreamcli and
# hardening-check, then installed with apt into a fresh minimal Debian root
# (debootstrap) where `quarnelo --headless </dev/null` must print its result
# and the example the library package ships must build and run.
# Everything it makes stays in build/package.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh debhelper dpkg-dev cmake g++ make gzip console-data libncurses-dev \
  libsdl2-dev nlohmann-json3-dev libgtest-dev lintian devscripts appstream desktop-file-utils debootstrap
root=$PWD/build/package
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
mirror=${mirror:-http://deb.debian.org/debian}

chroot_dir=$root/root
debootstrap_pid=
cleanup() {
  [[ -z $debootstrap_pid ]] || { kill "$debootstrap_pid" 2>/dev/null; wait "$debootstrap_pid" 2>/dev/null; } || true
  umount "$chroot_dir/proc" 2>/dev/null || true
  umount "$chroot_dir/dev" 2>/dev/null || true
}
trap cleanup EXIT
cleanup
rm -rf "$root"
mkdir -p "$root/src"

# The fresh root is fetched from the mirror meanwhile: it waits on the
# network while the build keeps the processors busy.
debootstrap --variant=minbase "$suite" "$chroot_dir" "$mirror" >"$root/debootstrap.log" 2>&1 &
debootstrap_pid=$!

echo "--- build"
start=$SECONDS
git ls-files -z | tar --null --files-from=- -cf - | tar -x -C "$root/src"
(cd "$root/src" && dpkg-buildpackage -us -uc -j"$(nproc)" >"$root/build.log" 2>&1) ||
  { tail -40 "$root/build.log" >&2; exit 1; }
ls "$root"/*.deb
echo "built in $((SECONDS - start)) s"

echo "--- lintian --pedantic"
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$root"/*.changes

echo "--- what the package holds"
mkdir "$root/unpacked"
dpkg-deb -x "$root"/quarnelo_*.deb "$root/unpacked"
desktop-file-validate "$root/unpacked/usr/share/applications/quarnelo.desktop"
appstreamcli validate --no-net --pedantic "$root/unpacked/usr/share/metainfo/org.quarnelo.quarnelo.metainfo.xml"
# Control-flow protection is not asked for: Debian 12's C start files carry
# no CET note, so no program linked there has it (/usr/bin/ls neither).
hardening-check --nocfprotection "$root/unpacked/usr/bin/quarnelo"
man_page=$(zcat "$root/unpacked/usr/share/man/man1/quarnelo.1.gz")
for section in OPTIONS '"EXIT STATUS"' ENVIRONMENT FILES EXAMPLES; do
  grep -qx ".SH $section" <<<"$man_page" || { echo "the man page lacks $section" >&2; exit 1; }
done

echo "--- install into a fresh $suite root"
start=$SECONDS
wait "$debootstrap_pid" || { tail -20 "$root/debootstrap.log" >&2; exit 1; }
debootstrap_pid=
mount --bind /proc "$chroot_dir/proc"
mount --bind /dev "$chroot_dir/dev"
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
cp "$root"/quarnelo_*.deb "$root"/libscreen-runtime-dev_*.deb "$chroot_dir/tmp/"
in_root() { env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root chroot "$chroot_dir" "$@"; }
in_root bash -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /tmp/quarnelo_*.deb' \
  >"$root/install.log" 2>&1 || { tail -30 "$root/install.log" >&2; exit 1; }
echo "root made and the package installed in $((SECONDS - start)) s"
page=$(in_root quarnelo --headless </dev/null)
result=$(grep '^Result:' <<<"$page") || { echo "no Result: line from the installed program:" >&2; echo "$page" >&2; exit 1; }
echo "installed quarnelo --headless: $result"
in_root quarnelo --version | head -1

echo "--- the example against the installed library package"
start=$SECONDS
in_root bash -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  /tmp/libscreen-runtime-dev_*.deb cmake make g++' >"$root/install-dev.log" 2>&1 ||
  { tail -30 "$root/install-dev.log" >&2; exit 1; }
in_root bash -c 'set -e
  cmake -S /usr/share/doc/libscreen-runtime-dev/examples/hello_screen -B /tmp/hello >/dev/null
  cmake --build /tmp/hello -j "$(nproc)" >/dev/null' || { echo "the example did not build" >&2; exit 1; }
page=$(in_root /tmp/hello/hello_screen --headless </dev/null)
grep -q "Hello, text screen!" <<<"$page" || { echo "the example printed no greeting:" >&2; echo "$page" >&2; exit 1; }
echo "example built and ran against the installed package in $((SECONDS - start)) s"
