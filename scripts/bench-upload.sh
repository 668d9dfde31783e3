#!/usr/bin/env bash
# Prints the log upload's figures under wine64 next to their goals: ZipFolder on a 200 MiB log
# folder beside Python's zipfile at the same deflate level, and the controller's peak memory
# while it uploads a 100 MiB archive to the local S3 peer. Figures, not a test: exits 0 once
# measured. Needs the x86_64 build and the set-up (s3rver, the peer's host name).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
exec /usr/bin/python3 "$here/tests/bench/bench_upload.py" "$@"
