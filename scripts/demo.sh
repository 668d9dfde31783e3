#!/usr/bin/env bash
# The main job, shown end to end under Wine: builds the programs, starts the controller in a
# demo prefix and walks one notice down its road: the notice message, the picture fetched from
# a local web server, the viewer shown on the display (a screenshot is saved), then a log
# upload job to the tests' local S3 peer with its outcome and the object the peer stored, and
# the end of the controller, with the lines it logged.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
shot=build/demo/notice-road.png

bash scripts/setup.sh
bash scripts/build.sh

source scripts/lib/wine.sh
pk_wine_env "$here/build/demo-prefix"
pk_make_prefix
pk_start_xvfb
server=
controller=
peer=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  if [ -n "$peer" ]; then
    kill "$peer" 2>/dev/null || true
    wait "$peer" 2>/dev/null || true
  fi
  pk_stop_prefix
  pk_stop_xvfb
}
trap cleanup EXIT
# within SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds; fails after SECONDS.
within() {
  local tries=$(($1 * 5))
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

drive="$WINEPREFIX/drive_c"
rm -rf "$drive/pravik"
mkdir -p "$drive/pravik/bin" build/demo/www
cp build/x86_64/bin/pknotice.exe "$drive/pravik/bin/pknotice.exe"
"$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
# The dialog font with the metrics it has on a clinic PC, so the viewer lays out as there.
"$WINE64" reg import scripts/lib/dialog-font.reg >/dev/null 2>&1

# The upload's peer and settings must be in place before the controller starts: a process
# reads the trusted roots once.
echo "demo: starting the local S3 peer and installing the upload's settings"
peer_dir=build/demo/s3peer
rm -rf "$peer_dir"
/usr/bin/python3 scripts/lib/demo_s3peer.py "$peer_dir" 2>build/demo/s3peer.log &
peer=$!

echo "demo: drawing a notice picture and serving it from http://localhost"
font=$(fc-match -f "%{file}" "NanumGothic:bold" 2>/dev/null || true)
/usr/bin/convert -size 800x560 gradient:'#1f5fbf'-'#ffffff' -font "$font" -gravity center \
  -pointsize 48 -fill white -annotate +0-40 '진료 시간 안내' -pointsize 28 \
  -annotate +0+30 '토요일 진료 시간이 바뀝니다' -quality 92 build/demo/www/notice.jpg
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory build/demo/www \
  >build/demo/www.log 2>&1 &
server=$!
printf '[config]\r\nnoticefilepath=http://localhost:%s/notice.jpg\r\nnoticefiletime=20261215100000\r\nnoticelinkurl=https://localhost/notice\r\n' \
  "$port" > "$drive/pravik/bin/pkconfig.ini"

peer_settled() { [ -e "$peer_dir/ready" ] || ! kill -0 "$peer" 2>/dev/null; }
peer_ready=
if within 180 peer_settled && [ -e "$peer_dir/ready" ]; then
  peer_ready=1
else
  if kill -0 "$peer" 2>/dev/null; then
    echo "demo: the local S3 peer was not ready within 180 s; the upload is skipped"
    kill "$peer" 2>/dev/null || true
  fi
  wait "$peer" 2>/dev/null || true
  peer=
fi

bin=build/x86_64/bin
send="$WINE64 build/x86_64/tests/bin/pksend.exe"
out=build/demo/controller.out
echo "demo: starting the controller"
"$WINE64" "$bin/pkcontroller.exe" >"$out" &
controller=$!
if ! $send --wait 30 find >/dev/null; then
  # Under load Wine now and then ends a just-started program before its main runs.
  if kill -0 "$controller" 2>/dev/null; then
    echo "demo: the controller runs but shows no window" >&2
    exit 1
  fi
  echo "demo: the controller ended before its window appeared; starting it once more"
  "$WINE64" "$bin/pkcontroller.exe" >"$out" &
  controller=$!
  $send --wait 30 find >/dev/null
fi

echo "demo: sending the notice job (WM_USER+1402)"
$send user 1402 >/dev/null
tree=$("$WINE64" build/x86_64/tests/bin/pkprobe.exe --wait 60 tree)
sleep 1
crop=$(echo "$tree" | /usr/bin/python3 -c \
  'import json,sys; l,t,r,b=json.load(sys.stdin)["window"]; print("%dx%d+%d+%d" % (r-l, b-t, l, t))')
import -window root -crop "$crop" +repage "$shot"
echo "demo: the viewer is on the display; screenshot saved to $shot"
echo "demo: closing the viewer (Esc)"
read -r x y < <("$WINE64" build/x86_64/tests/bin/pkprobe.exe point 1004)
xdotool mousemove "$x" "$y" key Escape
"$WINE64" build/x86_64/tests/bin/pkprobe.exe --wait 20 gone

uploaded=1
if [ -n "$peer_ready" ]; then
  echo "demo: sending a log upload job (WM_COPYDATA, cbData 2)"
  $send copydata 2 --text "" >/dev/null
  read_outcome() {
    outcome=$(tr -d '\r' <"$out" | grep -a -m 1 -E '^(Done!|PutObject error: .*)$' || true)
    [ -n "$outcome" ]
  }
  if within 180 read_outcome; then
    echo "demo: the controller's upload outcome: $outcome"
  else
    echo "demo: the controller wrote no upload outcome within 180 s"
  fi
  [ "$outcome" = "Done!" ] || uploaded=
  kill "$peer" 2>/dev/null || true
  wait "$peer" || true
  peer=
fi

echo "demo: ending the controller (File > Exit)"
$send command 105 >/dev/null
wait "$controller" && echo "demo: the controller ended with exit code 0"

echo "demo: its log, C:\\pravik\\log\\conlog:"
for log in "$drive"/pravik/log/conlog/Log_*.log; do
  echo "--- $(basename "$log")"
  tr -d '\r' < "$log"
done
if [ -z "$uploaded" ]; then
  echo "demo: the log upload did not succeed" >&2
  exit 1
fi
