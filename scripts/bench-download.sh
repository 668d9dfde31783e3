#!/usr/bin/env bash
# Prints download figures next to their goals: DownloadFile under wine64 against curl on the
# same loopback server and file, and the peak memory for a small and a large file. A figure, not
# a test: it exits 0 once measured. Needs the x86_64 build: bash scripts/build.sh x86_64
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
exec /usr/bin/python3 "$here/tests/bench/bench_download.py" "$@"
