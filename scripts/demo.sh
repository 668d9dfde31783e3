#!/usr/bin/env bash
# The main job, shown end to end under Wine: builds the programs, starts the controller in a
# demo prefix, hands it jobs the way the other programs of the reception software do, shows
# the lines it logs, and ends it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

bash scripts/setup.sh
bash scripts/build.sh

source scripts/lib/wine.sh
pk_wine_env "$here/build/demo-prefix"
pk_make_prefix
pk_start_xvfb
trap 'pk_stop_prefix; pk_stop_xvfb' EXIT

drive="$WINEPREFIX/drive_c"
rm -rf "$drive/pravik"
mkdir -p "$drive/pravik/bin"
printf '[config]\r\nnoticefilepath=http://localhost/notice.jpg\r\nupdatefilepath=http://localhost/pkupdate.exe\r\n' \
  > "$drive/pravik/bin/pkconfig.ini"

bin=build/x86_64/bin
send="$WINE64 build/x86_64/tests/bin/pksend.exe"
echo "demo: starting the controller"
"$WINE64" "$bin/pkcontroller.exe" &
controller=$!
$send --wait 30 find >/dev/null
echo "demo: sending a notice job, a log-upload job and an update job"
$send user 1402 >/dev/null
$send copydata 2 --null >/dev/null
$send user 1400 >/dev/null
sleep 1.5
echo "demo: ending the controller (File > Exit)"
$send command 105 >/dev/null
wait "$controller" && echo "demo: the controller ended with exit code 0"

echo "demo: its log, C:\\pravik\\log\\conlog:"
for log in "$drive"/pravik/log/conlog/Log_*.log; do
  echo "--- $(basename "$log")"
  tr -d '\r' < "$log"
done
