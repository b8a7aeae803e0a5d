#!/usr/bin/env bash
# The Windows program's stage of the test command: scripts/windows.sh builds Korvel.exe (and, the
# first time on a machine, qtbase for Windows) into WINDOWS_BUILD with its zip and MSI; then
# Korvel.exe from the zip under Wine on a virtual X server beside the Linux build's window
# (windows_e2e.sh), and the MSI installed and removed by msiexec (msi.sh).
#   program.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
linux=$1
build=$2
bash "$here/scripts/windows.sh" "$build"
bash "$here/tests/wine/windows_e2e.sh" "$build/korvel-windows-x64.zip" "$linux/Korvel"
bash "$here/tests/wine/msi.sh" "$build/korvel-windows-x64.msi"
