#!/usr/bin/env bash
# The Debian package made from a build folder: its name, its dependencies and its files; then it
# is installed with apt-get as a user would, checked with dpkg, and removed again.
#
# Usage: debian_package.sh BUILD_FOLDER VERSION
# Needs root and apt-get (the machines this project builds on have both); exits 77 (skipped)
# without them. A korvel package installed before the test is removed by it.
set -euo pipefail

build=$(cd "$1" && pwd)
version=$2

if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
  echo "SKIP: installing a package takes root and apt-get."
  exit 77
fi

work=$(mktemp -d /tmp/korvel-package-XXXXXX)
chmod 755 "$work"   # apt reads the package as its own unprivileged user
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then apt-get remove -y -qq korvel >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }
step() { echo "-- $*"; }

step "cpack makes the package"
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work") >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
deb="$work/korvel_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work")"
chmod 644 "$deb"

step "its fields and files"
[ "$(dpkg-deb -f "$deb" Package)" = korvel ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
# The libraries come from dpkg-shlibdeps, the fonts from the package's own list. libqt6gui6 also
# brings Qt's JPEG image plugin, which reads the windows' pictures.
for wanted in libc6 libqt6widgets6 libqt6gui6 libqt6core6 fonts-liberation fonts-dejavu-core; do
  grep -qE "(^|[ ,|])$wanted( |,|$)" <<<"$depends" || fail "Depends lacks $wanted: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/Korvel ./usr/bin/korvel-cli ./usr/share/man/man1/korvel-cli.1 \
            ./usr/share/applications/korvel.desktop \
            ./usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/korvel.png; do
  grep -qxF "$file" <<<"$contents" || fail "the package lacks $file: $contents"
done

step "apt-get installs it"
installed=1
apt-get install -y -qq -o DPkg::Lock::Timeout=120 "$deb" >"$work/apt.log" 2>&1 ||
  fail "apt-get install: $(cat "$work/apt.log")"
dpkg -s korvel | grep -qx 'Status: install ok installed' || fail "dpkg -s: $(dpkg -s korvel)"
[ "$(dpkg -s korvel | sed -n 's/^Version: //p')" = "$version" ] || fail "installed version: $(dpkg -s korvel)"
[ -x /usr/bin/Korvel ] || fail "no /usr/bin/Korvel"
missing=$(ldd /usr/bin/Korvel | grep 'not found' || true)
[ -z "$missing" ] || fail "libraries missing for /usr/bin/Korvel: $missing"
# The participant for scripts runs where no desktop is: it links no Qt.
[ "$(/usr/bin/korvel-cli --version)" = "korvel-cli $version" ] ||
  fail "korvel-cli --version: $(/usr/bin/korvel-cli --version 2>&1)"
! ldd /usr/bin/korvel-cli | grep -qi qt || fail "korvel-cli links Qt: $(ldd /usr/bin/korvel-cli)"
man -w korvel-cli >/dev/null 2>&1 || [ -f /usr/share/man/man1/korvel-cli.1 ] || fail "no manual page of korvel-cli"

step "apt-get removes it"
apt-get remove -y -qq -o DPkg::Lock::Timeout=120 korvel >"$work/apt.log" 2>&1 ||
  fail "apt-get remove: $(cat "$work/apt.log")"
installed=0
! dpkg -s korvel 2>/dev/null | grep -q '^Status: install ok installed' || fail "still installed after the removal"
[ ! -e /usr/bin/Korvel ] || fail "/usr/bin/Korvel is still there"
[ ! -e /usr/bin/korvel-cli ] || fail "/usr/bin/korvel-cli is still there"

echo "PASS: $(basename "$deb") installs with apt-get and is removed again"
