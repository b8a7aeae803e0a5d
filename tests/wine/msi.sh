#!/usr/bin/env bash
# The MSI package under Wine's msiexec, in a Wine prefix of the test's own: a quiet install puts
# the program, its Qt libraries and plugins into Program Files\Korvel and a Start menu entry; a
# quiet uninstall takes them away again.
#   msi.sh MSI
set -euo pipefail
msi=$1
work=$(mktemp -d /tmp/korvel-msi-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver -p
/usr/lib/wine/wine64 wineboot -u >/dev/null 2>&1
cp "$msi" "$work/korvel.msi"
package="Z:${work//\//\\}\\korvel.msi"
installed="$WINEPREFIX/drive_c/Program Files/Korvel"
fail() { echo "msi: $*" >&2; exit 1; }

/usr/lib/wine/wine64 msiexec /i "$package" /qn || fail "msiexec /i failed"
for file in Korvel.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll platforms/qwindows.dll \
            imageformats/qjpeg.dll; do
  [ -f "$installed/$file" ] || fail "not installed: $file"
done
find "$WINEPREFIX/drive_c" -name Korvel.lnk | grep -q 'Start Menu' || fail "no Start menu entry"
echo "msi: installed into Program Files\\Korvel, with a Start menu entry"
/usr/lib/wine/wine64 msiexec /x "$package" /qn || fail "msiexec /x failed"
[ ! -e "$installed/Korvel.exe" ] || fail "the uninstall left Korvel.exe"
echo "msi: uninstalled"
