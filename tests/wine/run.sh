#!/bin/sh
# Runs a Windows program under Wine, the cross-compiling emulator of the Windows build: in the Wine
# prefix KORVEL_WINEPREFIX names, the build folder's own (cmake/mingw-w64-x86_64.cmake sets it; the
# Windows test stage starts and stops its wineserver). Wine's own chatter stays out of the tests'
# output; no Mono or Gecko is asked for.
: "${KORVEL_WINEPREFIX:?names the Wine prefix to run in}"
export WINEPREFIX="$KORVEL_WINEPREFIX"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec /usr/lib/wine/wine64 "$@"
