"""Figures of the log upload under wine64, each next to its goal: the zip writer's speed beside
Python's zipfile at the same deflate level, on the same 200 MiB log folder in the same run, and
the controller's peak memory over its idle figure while it uploads a 100 MiB archive.
Run by scripts/bench-upload.sh; it needs the x86_64 build and scripts/setup.sh."""

import os
import random
import shutil
import sys
import time
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "system"))
import pkwine  # noqa: E402
import s3peer  # noqa: E402
import upload_fixtures  # noqa: E402
from bench import bench_prefix, resident_mib, verdict  # noqa: E402

ZIP_FOLDER_MIB = 200
ZIP_FILES = 40
UPLOAD_MIB = 100
SPEED_GOAL = 0.9
MEMORY_GOAL_MIB = 16.0
DEFAULT_LEVEL = 6  # what zlib's default (-1) means
PKZIP_EXE = pkwine.TEST_BIN / "pkzip.exe"


def make_log_folder(folder, mib, files):
    """Log-like text: time-stamped lines with varying numbers and words, compressing as a real
    day file does (to roughly a tenth)."""
    chance = random.Random(106)
    words = ["execute", "Start", "Job", "data", "notice", "download", "upload", "patient",
             "queue", "chart", "reception", "done", "failed", "retry", "http://localhost/a"]
    per_file = mib * 1024 * 1024 // files
    (folder / "conlog").mkdir(parents=True)
    for n in range(files):
        lines = []
        size = 0
        while size < per_file:
            line = "[2026/12/%02d %02d:%02d:%02d.%03d][PKCOINF1][%d][%d] [%s]%s %s[%d]\r\r\n" % (
                n % 28 + 1, chance.randrange(24), chance.randrange(60), chance.randrange(60),
                chance.randrange(1000), chance.randrange(1, 9999), chance.randrange(1, 2000),
                chance.choice(words), chance.choice(words), chance.choice(words),
                chance.randrange(100000))
            lines.append(line)
            size += len(line)
        (folder / "conlog" / ("Log_%02d.log" % (n + 1))).write_text("".join(lines))


def python_zip(folder, archive):
    began = time.monotonic()
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=DEFAULT_LEVEL) as out:
        for parent, _, names in os.walk(folder):
            out.write(parent, os.path.relpath(parent, folder.parent) + "/")
            for name in sorted(names):
                path = os.path.join(parent, name)
                out.write(path, os.path.relpath(path, folder.parent))
    return time.monotonic() - began


def pkzip_seconds(prefix, windows_folder):
    began = time.monotonic()
    result = prefix.run([PKZIP_EXE, windows_folder], timeout=600)
    elapsed = time.monotonic() - began
    if result.stdout.decode().strip() != "TRUE":
        raise RuntimeError("pkzip failed: %r %r" % (result.stdout, result.stderr))
    return elapsed


def zip_speed(prefix, folder):
    source = prefix.drive_c / "benchlogs"
    print("writing a %d MiB log folder ..." % ZIP_FOLDER_MIB, flush=True)
    make_log_folder(source, ZIP_FOLDER_MIB, ZIP_FILES)
    (prefix.drive_c / "empty").mkdir()
    start_cost = pkzip_seconds(prefix, r"C:\empty")  # a Wine process start, to take off
    ours = min(pkzip_seconds(prefix, r"C:\benchlogs") for _ in range(2)) - start_cost
    theirs = min(python_zip(source, folder / "python.zip") for _ in range(2))
    ours_mib = (prefix.drive_c / "benchlogs.zip").stat().st_size / 2**20
    theirs_mib = (folder / "python.zip").stat().st_size / 2**20
    ratio = theirs / ours
    print("ZipFolder %.2f s (%.1f MiB archive, Wine start of %.2f s taken off), Python zipfile "
          "level %d %.2f s (%.1f MiB): speed %.2f of Python's    goal >= %.1f  %s"
          % (ours, ours_mib, start_cost, DEFAULT_LEVEL, theirs, theirs_mib, ratio, SPEED_GOAL,
             verdict(ratio >= SPEED_GOAL)), flush=True)
    shutil.rmtree(source)
    for leftover in (prefix.drive_c / "benchlogs.zip", folder / "python.zip"):
        leftover.unlink()


def upload_memory(prefix, folder):
    certificates = s3peer.make_certificates(folder / "certs")
    result = prefix.run([pkwine.TEST_BIN / "pktrust.exe", certificates["ca.der"]])
    if result.returncode != 0:
        raise RuntimeError("pktrust failed: %r" % result.stderr)
    peer = s3peer.S3Peer(folder / "peer", upload_fixtures.ACCESS_KEY_ID,
                         upload_fixtures.SECRET_KEY, certificates["server-ca"])
    (folder / "peer").mkdir()
    peer.start()
    try:
        upload_fixtures.install(prefix, peer.endpoint)
        prefix.reg_add(pkwine.SETTINGS_KEY, "hospitalid", "REG_SZ", "BENCH")
        # Random bytes do not compress: the archive is as large as the folder.
        logs = prefix.pravik / "log"
        logs.mkdir(parents=True)
        with open(logs / "big.bin", "wb") as out:
            for _ in range(UPLOAD_MIB):
                out.write(os.urandom(2**20))
        controller = pkwine.Controller(prefix, folder / "controller.out")
        try:
            controller.wait_window()
            pkwine.wait_for_log(prefix, lambda line: line.message == pkwine.SHORTCUTS_LINE)
            time.sleep(2)
            idle = resident_mib(controller.pid)
            prefix.send("user", "1401")
            peak = idle
            began = time.monotonic()
            while b"Done!" not in controller.output() and b"PutObject error" not in controller.output():
                peak = max(peak, resident_mib(controller.pid))
                if time.monotonic() - began > 600:
                    raise RuntimeError("no outcome within 600 s")
                time.sleep(0.02)
            elapsed = time.monotonic() - began
            outcome = controller.output().decode("latin-1").strip().splitlines()[-1]
            (request,) = peer.requests
            print("upload of a %.1f MiB archive (copy, zip and PUT in %.1f s, %s, signature %s): "
                  "controller idle %.1f MiB, peak %.1f MiB, growth %.1f MiB    goal <= %.0f MiB  %s"
                  % (request.body_length / 2**20, elapsed, outcome,
                     "verified" if request.signature_ok else "WRONG", idle, peak, peak - idle,
                     MEMORY_GOAL_MIB, verdict(peak - idle <= MEMORY_GOAL_MIB)), flush=True)
            controller.stop()
        finally:
            controller.end()
    finally:
        peer.stop()


def main():
    missing = pkwine.missing_build_files() + [p for p in (PKZIP_EXE, s3peer.S3RVER)
                                              if not p.is_file()]
    with bench_prefix("bench-upload", missing) as (prefix, folder):
        zip_speed(prefix, folder)
        upload_memory(prefix, folder)


if __name__ == "__main__":
    main()
