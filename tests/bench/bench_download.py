"""Download figures, printed next to their goals: DownloadFile (through the pkdownload driver
under wine64) fetching a file from a loopback HTTP(S) server, next to curl fetching the same
file in the same run, and the driver's peak memory for a small and a large file.
Run by scripts/bench-download.sh; it needs the x86_64 build (bash scripts/build.sh x86_64)."""

import filecmp
import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "system"))
import httppeer  # noqa: E402
import pkwine  # noqa: E402

SIZES_MIB = (8, 64)
RUNS = 3
THROUGHPUT_GOAL = 0.8      # of curl's
MEMORY_SLACK_MIB = 1.0     # the large file may cost at most this much more than the small one


def verdict(met):
    return "met" if met else "MISSED"


def pkdownload(prefix, url, target):
    result = prefix.run([pkwine.PKDOWNLOAD_EXE, url, pkwine.windows_path(target)], timeout=600)
    fields = dict(word.split("=", 1) for word in result.stdout.decode().split())
    return (int(fields["result"]), float(fields["seconds"]), int(fields["peak_working_set"]),
            int(fields["peak_private"]))


def curl(url, target, ca):
    result = subprocess.run(["curl", "-s", "-f", "--noproxy", "*", "--cacert", str(ca), "-o",
                             str(target), "-w", "%{time_total}", url],
                            capture_output=True, check=True, timeout=600)
    return float(result.stdout.decode())


def main():
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy"):
        os.environ.pop(name, None)
    missing = [p for p in (pkwine.PKDOWNLOAD_EXE, pkwine.PKTRUST_EXE) if not p.is_file()]
    if missing:
        sys.exit("build first (bash scripts/build.sh x86_64); missing: %s" % missing)
    work = Path(tempfile.mkdtemp(prefix="pk-bench-download-"))
    prefix = pkwine.WinePrefix("bench-download", os.environ.get("DISPLAY", ""))
    print("bench-download: creating a Wine prefix and the loopback server")
    prefix.create()
    peer = httppeer.HttpPeer(work / "peer")
    try:
        trusted = prefix.run([pkwine.PKTRUST_EXE, pkwine.windows_path(peer.ca_der)])
        assert trusted.returncode == 0, trusted.stderr
        peaks = {}
        for size in SIZES_MIB:
            source = work / ("file-%d.bin" % size)
            with open(source, "wb") as out:
                for _ in range(size):
                    out.write(os.urandom(1 << 20))
            peer.serve("/file-%d.bin" % size, source)
            for https in (False, True):
                url = peer.url("/file-%d.bin" % size, https)
                ours, theirs, peak = [], [], (0, 0)
                for _ in range(RUNS):
                    target = work / "ours.bin"
                    stored, seconds, working_set, private = pkdownload(prefix, url, target)
                    assert stored == source.stat().st_size and filecmp.cmp(source, target, False)
                    ours.append(seconds)
                    peak = max(peak, (working_set, private))
                    theirs.append(curl(url, work / "curl.bin", work / "peer" / "ca.pem"))
                mib_s = size / min(ours)
                curl_mib_s = size / min(theirs)
                ratio = mib_s / curl_mib_s
                print("%-5s %3d MiB: DownloadFile %7.1f MiB/s, curl %7.1f MiB/s, ratio %.2f "
                      "(goal >= %.1f: %s)" % ("https" if https else "http", size, mib_s,
                                             curl_mib_s, ratio, THROUGHPUT_GOAL,
                                             verdict(ratio >= THROUGHPUT_GOAL)))
                peaks[(size, https)] = peak
        for https in (False, True):
            small, large = peaks[(SIZES_MIB[0], https)], peaks[(SIZES_MIB[-1], https)]
            growth = (large[0] - small[0]) / (1 << 20)
            print("%-5s peak working set %.1f MiB for %d MiB, %.1f MiB for %d MiB (private %.1f / "
                  "%.1f MiB): growth %.1f MiB (goal <= %.1f: %s)"
                  % ("https" if https else "http", small[0] / (1 << 20), SIZES_MIB[0],
                     large[0] / (1 << 20), SIZES_MIB[-1], small[1] / (1 << 20),
                     large[1] / (1 << 20), growth, MEMORY_SLACK_MIB,
                     verdict(growth <= MEMORY_SLACK_MIB)))
    finally:
        peer.stop()
        prefix.kill_server()
        subprocess.run(["rm", "-rf", str(work)], check=False)


if __name__ == "__main__":
    main()
