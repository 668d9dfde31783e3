#!/usr/bin/env bash
# Prints the controller's figures under wine64 next to their goals (job start latency, idle CPU,
# memory next to an empty Win32 program). A figure, not a test: it always exits 0 once measured.
# Needs the x86_64 build: bash scripts/build.sh x86_64
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
exec /usr/bin/python3 "$here/tests/bench/bench.py" "$@"
