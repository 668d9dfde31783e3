"""Figures of the notice road under wine64, each next to its goal: from a picture click to the
browser's start with a collector that answers at once, and from WM_USER+1402 to the viewer's
window on screen. Run by scripts/bench-notice.sh after bash scripts/build.sh x86_64."""

import shutil
import statistics
import subprocess
import sys
import time
from datetime import datetime
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "system"))
import notice_peers  # noqa: E402
import pkwine  # noqa: E402
from bench import bench_prefix, verdict  # noqa: E402

RUNS = 10
CLICK_GOAL_MS = 100
SHOW_GOAL_MS = 500


def figures(values):
    return "median %.0f ms (min %.0f, max %.0f)" % (statistics.median(values), min(values),
                                                    max(values))


def browser_lines(prefix):
    path = notice_peers.browser_log_path(prefix)
    return (len(path.read_text("utf-8").splitlines()), path.stat().st_mtime) if path.exists() \
        else (0, 0.0)


def clicks(prefix, folder, collector):
    """(click to event at the collector, click to the browser's start) for each click."""
    prefix.pravik.mkdir(parents=True, exist_ok=True)
    notice_peers.make_picture(prefix.pravik / "notification_00.jpg", 800, 580, color="navy")
    prefix.write_settings_file("[config]\nnoticelinkurl=https://localhost/bench\n")
    viewer = notice_peers.Viewer(prefix, folder / "viewer.out")
    to_event, to_browser = [], []
    try:
        x, y = viewer.point(notice_peers.PICTURE_ID)
        for _ in range(RUNS):
            count, _ = browser_lines(prefix)
            collector.reset()
            clicked = time.time()
            viewer.click_at(x, y)
            deadline = time.monotonic() + 20
            while browser_lines(prefix)[0] <= count and time.monotonic() < deadline:
                time.sleep(0.002)
            _, opened = browser_lines(prefix)
            arrived = collector.requests[0].wall if collector.requests else float("nan")
            to_event.append((arrived - clicked) * 1000)
            to_browser.append((opened - clicked) * 1000)
            time.sleep(0.3)
    finally:
        viewer.end()
    return to_event, to_browser


def browser_start_baseline(prefix):
    """A start of the test browser alone, from Linux: what any process start costs here."""
    times = []
    for _ in range(5):
        count, _ = browser_lines(prefix)
        began = time.time()
        prefix.run([notice_peers.PKBROWSER_EXE, "baseline"])
        _, written = browser_lines(prefix)
        times.append((written - began) * 1000)
    return times


def shows(prefix, folder, server):
    """(message to window on screen, picture served to window on screen) for each notice."""
    bin_folder = prefix.pravik / "bin"
    bin_folder.mkdir(parents=True, exist_ok=True)
    shutil.copy(notice_peers.NOTICE_EXE, bin_folder / "pknotice.exe")
    prefix.write_settings_file("[config]\nnoticefilepath=%s\nnoticefiletime=1\n" % server.url)
    controller = pkwine.Controller(prefix, folder / "controller.out")
    total, beyond = [], []
    try:
        controller.wait_window()
        pkwine.wait_for_log(prefix, lambda line: line.message == pkwine.SHORTCUTS_LINE)
        for _ in range(RUNS):
            server.served.clear()
            appear = subprocess.Popen(
                [pkwine.WINE64, str(notice_peers.PKPROBE_EXE), "--wait", "40", "appear"],
                env=prefix.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            time.sleep(1.0)  # the probe is up and polling
            result = prefix.run([pkwine.PKSEND_EXE, "--stamp", "user", "1402"])
            stamp = result.stdout.decode().splitlines()[0].strip()
            sent = datetime.strptime(stamp, "sent %Y/%m/%d %H:%M:%S.%f").timestamp()
            shown = int(appear.communicate(timeout=60)[0].decode().strip()) / 1000
            total.append((shown - sent) * 1000)
            beyond.append((shown - server.served[-1]) * 1000 if server.served else float("nan"))
            viewer = notice_peers.Viewer.__new__(notice_peers.Viewer)
            viewer.prefix = prefix
            viewer.key("Escape")
            viewer.wait_gone(10)
            time.sleep(0.5)
        controller.stop()
    finally:
        controller.end()
    return total, beyond


class TimedPictureServer(notice_peers.PictureServer):
    """Notes when each download was fully handed out."""

    def __init__(self):
        super().__init__()
        self.served = []


def main():
    missing = pkwine.missing_build_files() + [p for p in (notice_peers.NOTICE_EXE,)
                                              if not p.is_file()]
    with bench_prefix("bench-notice", missing) as (prefix, folder):
        collector = server = None
        try:
            certificates = notice_peers.make_certificates(folder / "certs")
            prefix.run([notice_peers.PKTRUST_EXE, certificates["ca.der"]])
            notice_peers.register_browser(prefix)
            collector = notice_peers.Collector(certificates["server"]).start()
            prefix.run([pkwine.PKINSTALL_EXE, "set", "CollectorHost", collector.host])
            prefix.run([pkwine.PKINSTALL_EXE, "secret", "WriteKey", notice_peers.WRITE_KEY])

            to_event, to_browser = clicks(prefix, folder, collector)
            baseline = browser_start_baseline(prefix)
            print("picture click to the event at the collector, %d clicks: %s"
                  % (RUNS, figures(to_event)), flush=True)
            print("picture click to the browser's start: %s    goal < %d ms  %s"
                  % (figures(to_browser), CLICK_GOAL_MS,
                     verdict(statistics.median(to_browser) < CLICK_GOAL_MS)), flush=True)
            print("  (a start of the test browser alone, from Linux: %s; Wine's process "
                  "start is part of every browser start)" % figures(baseline), flush=True)

            server = TimedPictureServer().start()
            notice_peers.make_picture(folder / "notice.jpg", 800, 580, color="navy")
            server.picture = (folder / "notice.jpg").read_bytes()
            total, beyond = shows(prefix, folder, server)
            print("WM_USER+1402 to the viewer's window on screen, median of %d: %s"
                  % (RUNS, figures(total)), flush=True)
            print("  of which after the picture was served: %s    goal < %d ms  %s"
                  % (figures(beyond), SHOW_GOAL_MS,
                     verdict(statistics.median(beyond) < SHOW_GOAL_MS)), flush=True)
        finally:
            if collector:
                collector.stop()
            if server:
                server.stop()


if __name__ == "__main__":
    main()
