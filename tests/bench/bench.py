"""Figures of the controller under wine64, each printed next to its goal: how soon an idle
controller starts a job, what it costs when idle, and its memory next to an empty program's.
Run by scripts/bench.sh; it needs the x86_64 build (bash scripts/build.sh x86_64)."""

import contextlib
import os
import random
import shutil
import statistics
import sys
import tempfile
import time
from datetime import datetime
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "system"))
import pkwine  # noqa: E402

JOBS = 20
IDLE_SECONDS = 30
LATENCY_GOAL_MS = 220
CPU_GOAL_PERCENT = 1.0
MEMORY_GOAL_MIB = 8.0


@contextlib.contextmanager
def bench_prefix(name, missing):
    """A display and a fresh Wine prefix of the benchmark's own, removed again afterwards;
    yields (prefix, a scratch folder). Exits first when build outputs are missing."""
    if missing:
        sys.exit("build and set up first (bash scripts/setup.sh; bash scripts/build.sh x86_64);"
                 " missing: %s" % ", ".join(str(p) for p in missing))
    with tempfile.TemporaryDirectory(prefix="pk%s-" % name) as temp:
        folder = Path(temp)
        xvfb = pkwine.Xvfb(folder / "xvfb.log")
        display = xvfb.start()
        try:
            prefix = pkwine.WinePrefix(name, display)
            print("setting up the Wine prefix %s ..." % prefix.root, flush=True)
            prefix.create()
            try:
                yield prefix, folder
            finally:
                prefix.kill_server()
                shutil.rmtree(prefix.root, ignore_errors=True)
        finally:
            xvfb.stop()


def verdict(met):
    return "met" if met else "MISSED"


def cpu_seconds(pid):
    # utime and stime, fields 14 and 15; the name in field 2 may hold spaces, so count from ")".
    fields = Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def resident_mib(pid):
    for line in Path("/proc/%d/status" % pid).read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    raise RuntimeError("no VmRSS for %d" % pid)


def wineserver_pid(prefix):
    """The prefix's server works in a folder named after the prefix's device and inode."""
    info = prefix.path.stat()
    name = "server-%x-%x" % (info.st_dev, info.st_ino)
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if os.path.basename(os.readlink(entry / "cwd")) == name:
                    return int(entry.name)
            except OSError:
                continue
    return None


def send_stamped_job(prefix, data):
    """Sends a notice job; returns the local time pksend took just before SendMessageW."""
    result = prefix.run([pkwine.PKSEND_EXE, "--stamp", "copydata", "3", "--text", data])
    if result.returncode != 0:
        raise RuntimeError("pksend failed: %r" % result.stderr)
    stamp = result.stdout.decode().splitlines()[0].strip()
    return datetime.strptime(stamp, "sent %Y/%m/%d %H:%M:%S.%f")


def job_latencies(prefix):
    # Each job goes at a random point of the worker's pause, so the figures cover all of it.
    chance = random.Random(30)
    latencies = []
    for n in range(JOBS):
        time.sleep(chance.uniform(0, 0.4))
        data = "b%02d" % n
        sent = send_stamped_job(prefix, data)
        lines = pkwine.wait_for_log(prefix, lambda line, d=data: line.job() == (3, d))
        started = next(line.time for line in lines if line.job() == (3, data))
        latencies.append((started - sent).total_seconds() * 1000)
    return latencies


def idle_cpu(pids):
    """Percent of one core each process used over IDLE_SECONDS."""
    time.sleep(1)
    before = [cpu_seconds(pid) for pid in pids]
    began = time.monotonic()
    time.sleep(IDLE_SECONDS)
    after = [cpu_seconds(pid) for pid in pids]
    elapsed = time.monotonic() - began
    return [(b - a) / elapsed * 100 for a, b in zip(before, after)]


def empty_window_mib(prefix, folder):
    program = pkwine.WineProcess(prefix, pkwine.EMPTY_WINDOW_EXE, folder / "empty_window.out")
    try:
        code, _ = prefix.pksend("find", wait=30, window=pkwine.EMPTY_WINDOW_NAME, timeout=60)
        if code != 0:
            raise RuntimeError("empty_window showed no window")
        time.sleep(2)
        return resident_mib(program.pid)
    finally:
        program.end(window=pkwine.EMPTY_WINDOW_NAME)


def measure(prefix, folder):
    controller = pkwine.Controller(prefix, folder / "controller.out")
    try:
        controller.wait_window()
        pkwine.wait_for_log(prefix, lambda line: line.message == pkwine.FIRST_PASS_DONE_LINE)

        latencies = job_latencies(prefix)
        median = statistics.median(latencies)
        print("job message to its Start Job line, median of %d: %.0f ms (min %.0f, max %.0f)"
              "    goal <= %d ms (200 ms pause + 20 ms)  %s"
              % (JOBS, median, min(latencies), max(latencies), LATENCY_GOAL_MS,
                 verdict(median <= LATENCY_GOAL_MS)), flush=True)

        server_pid = wineserver_pid(prefix)
        own, *server = idle_cpu([controller.pid] + ([server_pid] if server_pid else []))
        server_text = "%.2f %%" % server[0] if server else "not found"
        print("idle CPU over %d s: %.2f %% of one core (the prefix's wineserver: %s)"
              "    goal < %.0f %%  %s"
              % (IDLE_SECONDS, own, server_text, CPU_GOAL_PERCENT,
                 verdict(own < CPU_GOAL_PERCENT)), flush=True)

        mine = resident_mib(controller.pid)
        empty = empty_window_mib(prefix, folder)
        print("resident memory: controller %.1f MiB, empty_window %.1f MiB, difference %.1f MiB"
              "    goal <= %.0f MiB  %s"
              % (mine, empty, mine - empty, MEMORY_GOAL_MIB,
                 verdict(mine - empty <= MEMORY_GOAL_MIB)), flush=True)

        code = controller.stop()
        print("controller ended with exit code %d" % code)
    finally:
        controller.end()


def main():
    with bench_prefix("bench", pkwine.missing_build_files()) as (prefix, folder):
        measure(prefix, folder)


if __name__ == "__main__":
    main()
