"""Job 3: the old notice picture is deleted, the two time stamps decide whether the notice was
dismissed, and if not the new picture is fetched and the viewer started. A stand-in viewer
records that it started and whether the picture was there."""

import shutil
import time

import pytest

import pkwine
from pkwine import wait_for_log

PICTURE = b"\xff\xd8\xff\xe0" + bytes(range(256)) * 64 + b"\xff\xd9"
OLD_PICTURE = b"yesterday's notice"
# An update job with a name that is refused at once: its ERR line marks that the job queued
# before it has ended.
DONE_MARK = "[_ThreadProc]Update File Name Refused[x]"


@pytest.mark.parametrize("file_time, last_time, served, shown, compared", [
    pytest.param("", "20240105", True, True, False, id="no-file-time"),
    pytest.param("20240105", "", True, True, False, id="no-last-time"),
    pytest.param("20240106", "20240105", True, True, True, id="newer-notice"),
    pytest.param("abcd", "abc", True, True, True, id="last-time-is-prefix"),
    pytest.param("20240105", "20240105", True, False, True, id="dismissed"),
    pytest.param("20240105", "20240106", True, False, True, id="last-time-later"),
    pytest.param("", "", False, True, False, id="picture-missing"),
])
def test_notice_job(wine, http_peer, controller, file_time, last_time, served, shown, compared):
    viewer = wine.pravik / "bin" / "pknotice.exe"
    viewer.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy(pkwine.PKMARKER_EXE, viewer)
    picture = wine.pravik / "notification_00.jpg"
    picture.write_bytes(OLD_PICTURE)
    if served:
        http_peer.serve("/notice/today.jpg", PICTURE)
    url = http_peer.url("/notice/today.jpg", https=True)
    wine.write_settings_file("[config]\nnoticefilepath=%s\nnoticefiletime=%s\nnoticelasttime=%s\n"
                             % (url, file_time, last_time))

    assert wine.send("user", "1402") == 0
    assert wine.send("copydata", "1", "--text", "x") == 0
    lines = [line.message for line in wait_for_log(wine, lambda l: l.message == DONE_MARK)]

    compare = "compare notification time current[%s] lasttime[%s]" % (file_time, last_time)
    assert (compare in lines) == compared
    assert [r.path for r in http_peer.taken()] == (["/notice/today.jpg"] if shown else [])
    report = viewer.with_name("pknotice.exe.ran")
    if shown:
        deadline = time.monotonic() + 30
        while not report.exists():
            assert time.monotonic() < deadline, "the viewer was not started"
            time.sleep(0.05)
        assert report.read_text().splitlines() == [
            'command="C:\\pravik\\bin\\pknotice.exe"',
            "picture=present %d" % len(PICTURE) if served else "picture=missing"]
        assert r"[PKCreateProcess]Createprocess Success[C:\pravik\bin\pknotice.exe]" in lines
    else:
        assert not report.exists()
        assert not picture.exists(), "the old picture is deleted also when nothing is shown"
        assert not any("Createprocess" in line for line in lines)
