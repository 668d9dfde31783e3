"""The i686 deliverables, run for real as 32-bit processes on 64-bit Windows: the controller
takes jobs from a 64-bit sender, reads installation settings written only in the 64-bit
registry view, starts the 32-bit viewer for a notice, and both end cleanly. One controller
serves the whole file, because every 32-bit start is slow here."""

import json
import os
import shutil
import time
from datetime import datetime
from pathlib import Path

import pytest

import pkwine
from conftest import CONTROLLER_32, NOTICE_32, START_TIMEOUT
from notice_peers import (CAPTION, CHECK_ID, CLOSE_ID, EVENT_PATH, PICTURE_ID, WRITE_KEY,
                          Viewer, child, reset_browser_log, serving_picture, wait_browser)
from test_shortcuts import WEB_LINE, WEB_NAME, read_internet_shortcut

WEB_HOST = "hospital.localhost"
NOTICE_TIME = "20261215100000"
LINK = "https://localhost/notice/32?id=5"
QEMU_I386 = "/usr/bin/qemu-i386-static"


def unix_processes(prefix, program):
    """The executables of this prefix's Linux processes whose command line names program."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            environ = (entry / "environ").read_bytes().split(b"\0")
            command = (entry / "cmdline").read_bytes().split(b"\0")
            executable = os.readlink(entry / "exe")
        except OSError:
            continue
        if ("WINEPREFIX=%s" % prefix.path).encode() in environ and any(
                part.lower().endswith(program.lower().encode()) for part in command):
            found.append(executable)
    return found


def wait_until(condition, timeout):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


@pytest.fixture(scope="module")
def controller(wine, tmp_path_factory):
    """The 32-bit controller, started once with only WebHost installed, after its first pass."""
    wine.reset()
    (wine.pravik / "bin").mkdir(parents=True)
    wine.install("WebHost", WEB_HOST)
    output = tmp_path_factory.mktemp("controller32") / "controller.out"
    running = pkwine.Controller(wine, output, exe=CONTROLLER_32, loader=pkwine.WINE32)
    try:
        running.wait_window(START_TIMEOUT)
        pkwine.wait_for_log(wine, lambda line: WEB_LINE.fullmatch(line.message) is not None,
                            timeout=START_TIMEOUT)
    except BaseException:
        running.end()
        raise
    yield running
    running.end()


def test_controller_is_32_bit_and_reads_settings_from_the_64_bit_view(wine, controller):
    assert wine.pksend("wow64")[1] == ["wow64", "1"]
    assert unix_processes(wine, "pkcontroller.exe") == [QEMU_I386]

    # The value stands in the 64-bit view only; the 32-bit view has no such key.
    assert b"WebHost" in wine.run(["reg", "query", pkwine.INSTALL_KEY, "/reg:64"]).stdout
    assert wine.run(["reg", "query", pkwine.INSTALL_KEY, "/reg:32"]).returncode != 0
    web = next(filter(None, (WEB_LINE.fullmatch(line.message) for line in pkwine.read_log(wine))))
    assert web.group(3) == "https://%s/hospital/login" % WEB_HOST
    shortcut = read_internet_shortcut(wine.desktop / WEB_NAME)
    assert shortcut["url"] == "https://%s/hospital" % WEB_HOST


def test_jobs_from_a_64_bit_sender_are_logged(wine, controller):
    """Both ways a job comes: a WM_COPYDATA block (converted for the 32-bit receiver) and a job
    message whose data the controller reads from the settings file."""
    wine.write_settings_file("[config]\nupdatefilepath=http://localhost/update/list.xml\n")
    before = len(pkwine.read_log(wine))
    assert wine.send("copydata", "1", "--text", "a") == 0
    assert wine.send("user", "1400") == 0
    lines = pkwine.wait_for_log(wine, lambda line: line.message.startswith(
        "[_ThreadProc]Update File Name Refused["), timeout=60, count=2)[before:]

    shortcut_step = next(line for line in pkwine.read_log(wine)
                         if line.message == pkwine.SHORTCUTS_LINE)
    worker = [line for line in lines if line.thread == shortcut_step.thread]
    assert [(line.level, line.message) for line in worker] == [
        ("INF1", "[_ThreadProc]Start Job[1] data[a]"),
        ("ERR", "[_ThreadProc]Update File Name Refused[a]"),
        ("INF1", "[_ThreadProc]Start Job[1] data[http://localhost/update/list.xml]"),
        ("ERR", "[_ThreadProc]Update File Name Refused[list.xml]"),
    ]
    for line in worker:
        assert line.file == "Log_%02d.log" % line.time.day
        assert abs((datetime.now() - line.time).total_seconds()) < 120


@pytest.fixture
def picture_server(tmp_path):
    yield from serving_picture(tmp_path)


def test_notice_job_shows_the_32_bit_viewer(wine, controller, notice_desktop, collector,
                                             picture_server):
    collector.reset()
    reset_browser_log(wine)
    wine.install("CollectorHost", collector.host)
    assert wine.run([pkwine.PKINSTALL_EXE, "secret", "WriteKey", WRITE_KEY]).returncode == 0
    bin_folder = wine.pravik / "bin"
    shutil.copy(NOTICE_32, bin_folder / "pknotice.exe")
    wine.write_settings_file("[config]\nnoticefilepath=%s\nnoticefiletime=%s\nnoticelinkurl=%s\n"
                             % (picture_server.url, NOTICE_TIME, LINK))

    assert wine.send("user", 1402) == 0
    viewer = Viewer.attach(wine)
    try:
        tree = viewer.tree(wait=START_TIMEOUT)
        assert viewer.probe("wow64")[1].split() == ["wow64", "1"]
        assert unix_processes(wine, "pknotice.exe") == [QEMU_I386]
        assert tree["caption"] == CAPTION
        left, top, right, bottom = tree["window"]
        assert (right - left, bottom - top) == (831, 710)
        assert [c["id"] for c in tree["children"]] == [PICTURE_ID, CLOSE_ID, CHECK_ID, 0]
        assert child(tree, CLOSE_ID)["text"] == "닫   기"
        assert child(tree, CHECK_ID)["text"] == " 다시 보지 않기"
        assert child(tree, CHECK_ID)["check"] == 0

        # The collector and its key come from the 64-bit view as well.
        viewer.click(PICTURE_ID)
        assert wait_browser(wine, timeout=START_TIMEOUT) == [[LINK]]
        assert [r.path for r in collector.requests] == [EVENT_PATH]
        assert collector.requests[0].header_values("X-TD-Write-Key") == [WRITE_KEY]
        record = json.loads(collector.requests[0].body)["recv_v3.notice_tracking"][0]
        assert record["target_url"] == LINK

        viewer.click(CHECK_ID)
        assert child(viewer.tree(), CHECK_ID)["check"] == 1
        viewer.click_close_button()
        assert viewer.wait_gone(120), "the viewer did not close"
        assert wait_until(lambda: not unix_processes(wine, "pknotice.exe"), 120), \
            "the viewer's process did not end"
        settings = (bin_folder / "pkconfig.ini").read_bytes().decode("ascii").split("\r\n")
        assert "noticelasttime=" + NOTICE_TIME in settings
    finally:
        if viewer.probe("tree", wait=0)[0] == 0:
            viewer.key("Escape")
            viewer.wait_gone(60)


def test_controller_ends_on_the_exit_command(wine, controller):
    assert controller.stop(timeout=120) == 0
    assert not wine.window_present()
    assert wait_until(lambda: not unix_processes(wine, "pkcontroller.exe"), 60)
