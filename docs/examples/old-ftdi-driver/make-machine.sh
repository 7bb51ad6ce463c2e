#!/usr/bin/env bash
# Lays out the machine of bench.json in /tmp/old-ftdi-driver: its registry and drive C: with the old
# driver's files. Run it again to start over.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
machine=/tmp/old-ftdi-driver
rm -rf "$machine"
mkdir -p "$machine/c/WINDOWS/INF" "$machine/c/WINDOWS/system32/drivers" \
  "$machine/c/WINDOWS/system32/DRVSTORE/k7trax_1a2b3c4d"
cp "$here/registry.reg" "$machine/registry.reg"
cd "$machine/c/WINDOWS"
echo driver > system32/drivers/ftd2xx.sys
chmod a-w system32/drivers/ftd2xx.sys   # read-only, as the installer left it
printf '[Version]\n' > INF/k7trax.inf
echo compiled > INF/k7trax.pnf
printf '[Devices]\n%%Trax%%=Install,USB\\VID_0971&PID_2004\n' > INF/oem5.inf
echo compiled > INF/oem5.pnf
printf '[Devices]\n%%Mouse%%=Install,USB\\VID_046D&PID_C52B\n' > INF/oem6.inf
for name in ftd2xx.sys k7trax.inf k7trax.cat; do echo "$name" > "system32/DRVSTORE/k7trax_1a2b3c4d/$name"; done
echo "VISTRA_BENCH=$here/bench.json"
