#!/usr/bin/env bash
# Prints the notice road's figures under wine64 next to their goals: a picture click to the
# browser's start (collector answering at once), and WM_USER+1402 to the viewer's window on
# screen (median of 10). A figure, not a test. Needs the x86_64 build: bash scripts/build.sh x86_64
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
exec /usr/bin/python3 "$here/tests/bench/bench_notice.py" "$@"
