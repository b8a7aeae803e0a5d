#!/usr/bin/env bash
# Korvel for Windows, built here: installs what is missing (run as root), cross-builds qtbase from
# Debian's own source once into a folder of its own, builds Korvel.exe with MinGW-w64, and makes
# build-windows/korvel-windows-x64.zip (the program, the Qt libraries, the "windows" platform
# plugin, the qjpeg image plugin; the MinGW runtime is linked into each of them) and, with
# Debian's wixl, build-windows/korvel-windows-x64.msi.
#
#   bash scripts/windows.sh [BUILD_FOLDER]     (default: build-windows in the clone)
#
# The Qt build is kept in KORVEL_QT_CACHE (default /var/cache/korvel), in a folder named after
# Qt's version and a digest of its configuration and of the compiler, so that a changed
# configuration builds afresh and an unchanged one is built once per machine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-windows}
cache=${KORVEL_QT_CACHE:-/var/cache/korvel}
jobs=${KORVEL_JOBS:-$(nproc)}
export DEBIAN_FRONTEND=noninteractive

packages=(g++-mingw-w64-x86-64-posix wine wine64 wixl zip unzip dpkg-dev cmake ninja-build
  qt6-base-dev qt6-base-dev-tools googletest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
fi

# Debian's Qt for this machine: its version is the one built for Windows, and its tools (moc,
# rcc, uic) are the host tools of the cross build.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)  # e.g. 6.4.2+dfsg-10
qt_upstream=${qt_version%%+*}
qt_upstream=${qt_upstream%%-*}
toolchain=$here/cmake/mingw-w64-x86_64.cmake

# Only what Korvel uses: Core, Gui, Widgets, the windows platform plugin, the JPEG and PNG
# readers (the pictures, the icons). OpenGL stays: 6.4's windows plugin does not build without it.
# The +dfsg source lacks wintab.h, so no tablet events.
qt_features=(
  -DFEATURE_tabletevent=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=OFF -DFEATURE_opengl=ON
  -DFEATURE_opengles2=OFF -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_openssl=OFF
  -DFEATURE_gif=OFF -DFEATURE_ico=ON -DFEATURE_jpeg=ON -DFEATURE_png=ON
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_png=OFF -DFEATURE_system_zlib=OFF
  -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
)
digest=$( { echo "$qt_version"; printf '%s\n' "${qt_features[@]}";
            x86_64-w64-mingw32-g++-posix --version | head -1; } | sha256sum | cut -c1-12)
qt_prefix=$cache/qt6-windows-$qt_upstream-$digest

if [ ! -f "$qt_prefix/.complete" ]; then
  echo "windows.sh: building qtbase $qt_upstream for Windows into $qt_prefix"
  work=$(mktemp -d "${TMPDIR:-/tmp}/korvel-qtbase.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # Debian's source package through a deb-src line of Debian's own archive.
  if ! apt-get source --print-uris qt6-base="$qt_version" >/dev/null 2>&1; then
    cat > /etc/apt/sources.list.d/korvel-deb-src.sources <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    apt-get update -qq
  fi
  (cd "$work" && apt-get source -qq --download-only qt6-base="$qt_version" >/dev/null &&
    dpkg-source --no-check -x ./*.dsc src >/dev/null)
  rm -rf "$qt_prefix"
  cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=ON \
    -DCMAKE_CROSSCOMPILING_EMULATOR= "${qt_features[@]}" > "$work/configure.log" 2>&1 ||
    { tail -40 "$work/configure.log"; exit 1; }
  cmake --build "$work/build" -j"$jobs" > "$work/build.log" 2>&1 ||
    { grep -m20 -B2 -A8 'error' "$work/build.log"; exit 1; }
  cmake --install "$work/build" > /dev/null
  touch "$qt_prefix/.complete"
  rm -rf "$work"
  trap - EXIT
fi
echo "windows.sh: Qt for Windows in $qt_prefix"
[ "${KORVEL_QT_ONLY:-0}" = 1 ] && exit 0

# Korvel.exe, against that Qt, with Debian's Qt tools for moc and rcc.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKORVEL_QT_PREFIX="$qt_prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DKORVEL_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" -j"$jobs" --target korvel

# The folder a Windows computer runs it from: the program, the Qt libraries it loads, the
# platform and image plugins Qt looks for beside it, and the MinGW runtime the Qt libraries link.
app=$build/Korvel
rm -rf "$app"
mkdir -p "$app/platforms" "$app/imageformats"
cp "$build/Korvel.exe" "$app/"
cp "$qt_prefix"/bin/Qt6Core.dll "$qt_prefix"/bin/Qt6Gui.dll "$qt_prefix"/bin/Qt6Widgets.dll "$app/"
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$app/platforms/"
cp "$qt_prefix/plugins/imageformats/qjpeg.dll" "$app/imageformats/"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  cp "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)" "$app/"
done
x86_64-w64-mingw32-strip "$app/Korvel.exe" "$app"/*.dll "$app"/*/*.dll
rm -f "$build/korvel-windows-x64.zip"
(cd "$build" && zip -qr korvel-windows-x64.zip Korvel)
echo "windows.sh: $build/korvel-windows-x64.zip"

# The package office administrators deploy: per machine, into Program Files, with a Start menu
# entry. Its settings then go to each user's application-data folder, as that folder cannot be
# written by users.
version=$(sed -n 's/^project(Korvel VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
# wixl takes the files' names relative to the folder it runs in.
(cd "$app" && wixl -a x64 -D Version="$version" -D SourceDir=. -o "$build/korvel-windows-x64.msi" \
  "$here/packaging/windows/Korvel.wxs")
echo "windows.sh: $build/korvel-windows-x64.msi"
