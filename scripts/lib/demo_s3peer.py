"""The demo's local S3 peer: the tests' s3rver behind the front that checks signatures, with its
test CA trusted in the demo's prefix and the upload's settings installed there the way an
installation writes them, hospital id and chart code included.

Run by scripts/demo.sh in the prefix scripts/lib/wine.sh set up, before the controller starts
(a process reads the trusted roots once). Usage: demo_s3peer.py WORKDIR. Once the upload can
go it creates WORKDIR/ready; on SIGTERM (or when the demo is gone, or after LIFETIME seconds)
it prints what the bucket holds and stops. When the peer cannot be set up it says so in one
line and exits 1; the details go to the standard error."""

import os
import shutil
import signal
import sys
import threading
import time
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "system"))
import pkwine  # noqa: E402
import s3peer  # noqa: E402
import upload_fixtures  # noqa: E402

HOSPITAL_ID = "DEMO-1"
CHART_CODE = 7
LIFETIME = 1800


def set_up(prefix, workdir):
    """Starts the peer and points the prefix's installation at it; returns the peer."""
    if not s3peer.S3RVER.is_file():
        raise RuntimeError("s3rver is not installed (scripts/setup.sh installs it)")
    peer = s3peer.start_trusted_peer(prefix, workdir)
    try:
        upload_fixtures.install(prefix, peer.endpoint)
        prefix.reg_add(pkwine.SETTINGS_KEY, "hospitalid", "REG_SZ", HOSPITAL_ID)
        prefix.reg_add(pkwine.SETTINGS_KEY, "chartcode", "REG_DWORD", CHART_CODE)
    except BaseException:
        peer.stop()
        raise
    return peer


def main():
    workdir = Path(sys.argv[1]).resolve()
    shutil.rmtree(workdir, ignore_errors=True)
    workdir.mkdir(parents=True)
    stop = threading.Event()
    for number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(number, lambda *_: stop.set())
    demo = os.getppid()

    prefix = pkwine.WinePrefix.from_environment()
    try:
        peer = set_up(prefix, workdir)
    except Exception as error:
        traceback.print_exc()
        print("demo: the local S3 peer could not be set up: %s; the upload is skipped"
              % " ".join(str(error).split())[:200], flush=True)
        return 1
    try:
        (workdir / "ready").touch()
        deadline = time.monotonic() + LIFETIME
        while not stop.wait(0.5) and os.getppid() == demo and time.monotonic() < deadline:
            pass
        stored = peer.stored_objects()
        for key, size in stored:
            print("demo: the S3 peer lists %s/%s, %d bytes" % (s3peer.BUCKET, key, size))
        if not stored:
            print("demo: the S3 peer's bucket %s is empty" % s3peer.BUCKET)
        sys.stdout.flush()
    finally:
        peer.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
