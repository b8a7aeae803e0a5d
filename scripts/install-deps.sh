#!/usr/bin/env bash
# Installs what Korvel needs to build, run and test on a fresh Debian machine (run as root).
# Safe to run again: it installs only what is missing.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  libqt6gui6  # carries Qt's JPEG image plugin, which reads the windows' pictures
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-dev
  clang-format-14  # the sources' layout (scripts/format.sh), of one version: others differ
  xvfb xauth xfonts-base xdotool x11-utils x11-xkb-utils xclip imagemagick openbox
  weston xwayland qt6-wayland
  qt6-gtk-platformtheme  # a dark GTK theme for the history area's end-to-end test
  dpkg-dev file desktop-file-utils
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation fonts-crosextra-carlito
  locales
  fuse3 libfuse3-dev
  strace  # stops a clear at each of its system calls, for the test of what a stop leaves
  dbus libglib2.0-bin gvfs-backends gvfs-fuse  # the desktop's client for shares (GVfs), tested
  dunst dbus-bin  # a notification server and dbus-monitor, for the notification's end-to-end test
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The time and date stamps follow the user's locale; the tests use these. The second row are
# locales whose texts Windows-1251 lacks (Greek, Arabic, Persian digits, Japanese and Chinese
# separators, an Armenian clock with no morning and afternoon texts) and the system error texts
# in a language Windows-1251 cannot write.
wanted_locales=("ru_RU.UTF-8 UTF-8" "en_US.UTF-8 UTF-8" "en_GB.UTF-8 UTF-8" "de_DE.UTF-8 UTF-8"
                "el_GR.UTF-8 UTF-8" "ar_EG.UTF-8 UTF-8" "fa_IR UTF-8" "ja_JP.UTF-8 UTF-8"
                "zh_HK.UTF-8 UTF-8" "hy_AM UTF-8")
regen=0
for l in "${wanted_locales[@]}"; do
  name=${l%% *}
  if ! locale -a 2>/dev/null | grep -qix "${name/UTF-8/utf8}"; then
    grep -qxF "$l" /etc/locale.gen 2>/dev/null || echo "$l" >> /etc/locale.gen
    regen=1
  fi
done
if [ "$regen" = 1 ]; then locale-gen >/dev/null; fi
