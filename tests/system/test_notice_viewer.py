"""The notice viewer under Wine: its window, the picture and its scroll bars, the link a click
opens, the click event at a local collector, and what closing writes."""

import json
import time
from datetime import datetime

import pytest

import pkwine
from notice_peers import (CAPTION, CHECK_ID, CLIENT_EDGE, CLOSE_ID, EVENT_PATH, PICTURE_ID,
                          WRITE_KEY, browser_opened, child, client_origin, make_picture,
                          wait_browser)

WS_HSCROLL, WS_VSCROLL = 0x00100000, 0x00200000
WS_THICKFRAME, DS_MODALFRAME = 0x00040000, 0x80
WS_EX_TOPMOST = 0x8
LINK = "https://localhost/notice?id=7"


def write_settings(wine, **keys):
    """pkconfig.ini, section config, in the machine's code page (949) as other programs write
    it; a key given as None is left out."""
    lines = ["[config]"] + ["%s=%s" % (k, v) for k, v in keys.items() if v is not None]
    folder = wine.pravik / "bin"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "pkconfig.ini").write_bytes(("\r\n".join(lines) + "\r\n").encode("cp949"))


def settings_bytes(wine):
    path = wine.pravik / "bin" / "pkconfig.ini"
    return path.read_bytes() if path.exists() else None


def put_picture(wine, width=600, height=400, **kw):
    wine.pravik.mkdir(parents=True, exist_ok=True)
    make_picture(wine.pravik / "notification_00.jpg", width, height, **kw)


def install(wine, host, key):
    for name, value, kind in (("CollectorHost", host, "set"), ("WriteKey", key, "secret")):
        if value is None:
            wine.run([pkwine.PKINSTALL_EXE, "delete", name])
        else:
            assert wine.run([pkwine.PKINSTALL_EXE, kind, name, value]).returncode == 0


@pytest.fixture
def installed(wine, collector):
    """The collector installed as this machine's, answering at once."""
    collector.reset()
    collector.untrusted.reset()
    install(wine, collector.host, WRITE_KEY)
    return collector


def test_missing_picture_ends_at_once_with_code_0(wine, start_viewer, installed):
    write_settings(wine, noticefiletime="20261215", noticelinkurl=LINK)
    before = settings_bytes(wine)
    viewer = start_viewer()
    assert viewer.wait_exit(30) == 0
    assert viewer.probe("tree", wait=0)[0] == 2, "a window was left"
    assert settings_bytes(wine) == before
    assert installed.requests == [] and browser_opened(wine) == []


def test_window_as_specified_and_picture_area_kept_clear_of_the_buttons(wine, start_viewer):
    put_picture(wine)
    viewer = start_viewer()
    tree = viewer.tree()
    assert tree["caption"] == CAPTION
    left, top, right, bottom = tree["window"]
    assert (right - left, bottom - top) == (831, 710)
    work = tree["work"]
    assert abs((left + right) - (work[0] + work[2])) <= 1
    assert abs((top + bottom) - (work[1] + work[3])) <= 1
    assert tree["exstyle"] & WS_EX_TOPMOST
    assert tree["style"] & WS_THICKFRAME and not tree["style"] & DS_MODALFRAME
    assert tree["focus"] == CLOSE_ID

    ids = [c["id"] for c in tree["children"]]
    assert ids == [PICTURE_ID, CLOSE_ID, CHECK_ID, 0], "picture static on top, control beneath"
    assert child(tree, CLOSE_ID)["text"] == "닫   기"
    assert child(tree, CHECK_ID)["text"] == " 다시 보지 않기"
    assert child(tree, CHECK_ID)["check"] == 0
    fl, ft, fr, fb = tree["frame"]
    static = child(tree, PICTURE_ID)
    assert static["rect"] == [fl, ft + 30, fl + (fr - fl) - 10, ft + 30 + (fb - ft) - 100]
    assert child(tree, 0)["rect"] == static["rect"]

    def check_clear(tree):
        picture_bottom = child(tree, PICTURE_ID)["rect"][3]
        for control in (CLOSE_ID, CHECK_ID):
            assert child(tree, control)["rect"][1] >= picture_bottom, (control, tree)
        assert child(tree, 0)["rect"] == child(tree, PICTURE_ID)["rect"]

    check_clear(tree)
    client_h = tree["client"][3]
    gaps = {c: client_h - child(tree, c)["rect"][1] for c in (CLOSE_ID, CHECK_ID)}
    for width, height in ((1000, 760), (700, 600), (831, 710)):
        assert viewer.probe("resize", width, height)[0] == 0
        after = viewer.tree()
        check_clear(after)
        grown = [a - b for a, b in zip(after["client"][2:], tree["client"][2:])]
        rect = child(after, PICTURE_ID)["rect"]
        assert rect[:2] == static["rect"][:2], "the picture area's top-left stays put"
        assert [rect[2] - rect[0], rect[3] - rect[1]] == [
            static["rect"][2] - static["rect"][0] + grown[0],
            static["rect"][3] - static["rect"][1] + grown[1]]
        for c in (CLOSE_ID, CHECK_ID):
            assert after["client"][3] - child(after, c)["rect"][1] == gaps[c]


def test_scroll_bars_appear_exactly_when_the_picture_is_larger(wine, start_viewer):
    put_picture(wine)
    first = start_viewer()
    tree = first.tree()
    first.end()
    area = child(tree, 0)
    width = area["rect"][2] - area["rect"][0] - 2 * CLIENT_EDGE
    height = area["rect"][3] - area["rect"][1] - 2 * CLIENT_EDGE
    bar = tree["scrollbar"]
    cases = [
        ((width, height), (False, False)),
        ((width + 1, height - bar), (True, False)),
        ((width - bar, height + 1), (False, True)),
        ((width - bar + 1, height + 1), (True, True)),  # the vertical bar makes it too wide
        ((width + 1, height - bar + 1), (True, True)),  # the horizontal bar makes it too tall
        ((40, 30), (False, False)),
    ]
    for (w, h), (horizontal, vertical) in cases:
        put_picture(wine, w, h)
        viewer = start_viewer()
        style = child(viewer.tree(), 0)["style"]
        assert (bool(style & WS_HSCROLL), bool(style & WS_VSCROLL)) == (horizontal, vertical), \
            "picture %dx%d in an area of %dx%d" % (w, h, width, height)
        viewer.end()


def is_red(rgb):
    return int(rgb[0:2], 16) > 0xC0 and int(rgb[2:4], 16) < 0x40 and int(rgb[4:6], 16) < 0x40


def is_green(rgb):
    return int(rgb[0:2], 16) < 0x40 and int(rgb[2:4], 16) > 0xC0 and int(rgb[4:6], 16) < 0x40


SB_LINEUP, SB_PAGEUP, SB_THUMBPOSITION, SB_TOP, SB_LINEDOWN = 0, 2, 4, 6, 1


def test_scroll_offsets_stay_inside_the_picture(wine, start_viewer):
    # A small red picture: no bar, and nothing may move it off the top-left corner.
    put_picture(wine, 200, 100, color="red")
    viewer = start_viewer()
    viewer.tree()
    for axis in ("h", "v"):
        for code in (SB_LINEUP, SB_PAGEUP, SB_TOP, SB_LINEDOWN):
            viewer.probe("scroll", axis, code)
    viewer.probe("wheel", 120)
    # The control's left columns lie under the window frame (the picture area starts at the
    # frame's outer edge), so look a little inside.
    assert is_red(viewer.pixel(10, 10)), "the picture moved off the top-left corner"
    assert viewer.pixel(210, 110) == "FFFFFF"
    viewer.end()

    # A large picture with a green corner: scrolled to the far end, then further, the corner
    # is the last visible pixel; scrolled back past the start, the top-left is red again.
    put_picture(wine, 1400, 1200, color="red", corner=("lime", 12))
    viewer = start_viewer()
    area = child(viewer.tree(), 0)
    visible_w = area["clientsize"][0]
    visible_h = area["clientsize"][1]
    for axis in ("h", "v"):
        viewer.probe("scroll", axis, SB_THUMBPOSITION, 5000)
        viewer.probe("scroll", axis, SB_LINEDOWN)
    assert is_green(viewer.pixel(visible_w - 1, visible_h - 1)), "not scrolled to the end"
    assert is_red(viewer.pixel(visible_w - 13, visible_h - 13)), "scrolled beyond the end"
    viewer.probe("wheel", -120)  # one notch towards the user: already at the bottom
    assert is_red(viewer.pixel(visible_w - 13, visible_h - 13))
    for axis in ("h", "v"):
        viewer.probe("scroll", axis, SB_THUMBPOSITION, 0)
        viewer.probe("scroll", axis, SB_LINEUP)
    assert is_red(viewer.pixel(10, 10))



LONG_LINK = "https://localhost/" + "a" * 600


@pytest.mark.parametrize("link, opened", [
    pytest.param(None, None, id="missing"),
    pytest.param("", None, id="empty"),
    pytest.param("HTTPS://localhost/notice", None, id="capitals"),
    pytest.param("ftp://localhost/notice", None, id="ftp"),
    pytest.param(LINK, LINK, id="https"),
    pytest.param("http://localhost:8080/a?b=1", "http://localhost:8080/a?b=1", id="http"),
    pytest.param(LONG_LINK, LONG_LINK[:511], id="longer-than-511"),
    pytest.param(r"C:\Windows\System32\notepad.exe", None, id="program-path"),
    pytest.param(r"http\..\..\Windows\System32\notepad.exe", None, id="http-program-path"),
    pytest.param("https://localhost/a b", None, id="blank"),
    pytest.param('https://localhost/a" --x', None, id="quote"),
])
def test_picture_click_opens_only_web_links(wine, start_viewer, installed, link, opened):
    write_settings(wine, noticelinkurl=link)
    put_picture(wine)
    viewer = start_viewer()
    viewer.click(PICTURE_ID)
    if opened is None:
        time.sleep(1.5)
        assert browser_opened(wine) == [] and installed.requests == []
    else:
        assert wait_browser(wine) == [[opened]]
        assert len(installed.requests) == 1
        assert json.loads(installed.requests[0].body)[
            "recv_v3.notice_tracking"][0]["target_url"] == opened
    assert viewer.process.running(), "the dialog stays open"


def tick(viewer):
    viewer.click(CHECK_ID)
    assert child(viewer.tree(), CHECK_ID)["check"] == 1


def close_by(viewer, route):
    if route == "button":
        viewer.click_close_button()
    elif route == "close-box":
        code, out = viewer.probe("close-box")
        assert code == 0
        viewer.click_at(*[int(v) for v in out.split()])
    elif route == "alt-f4":
        viewer.key("alt+F4")
    elif route == "esc":
        viewer.key("Escape")


@pytest.mark.parametrize("route, ticked", [
    ("button", True), ("close-box", True), ("alt-f4", True), ("esc", True),
    ("button", False), ("esc", False),
])
def test_closing_with_the_box_ticked_records_the_notice(wine, start_viewer, route, ticked):
    write_settings(wine, noticefiletime="20261215093000", noticelinkurl=LINK)
    put_picture(wine)
    viewer = start_viewer()
    before = settings_bytes(wine)
    viewer.tree()
    if ticked:
        tick(viewer)
    else:
        viewer.click(CHECK_ID)
        viewer.click(CHECK_ID)  # ticked and unticked again
    close_by(viewer, route)
    assert viewer.wait_gone(), "the dialog did not close"
    viewer.wait_exit()
    if ticked:
        text = settings_bytes(wine).decode("cp949")
        assert "noticelasttime=20261215093000" in text.split("\r\n")
        assert "noticefiletime=20261215093000" in text.split("\r\n")
    else:
        assert settings_bytes(wine) == before
    assert browser_opened(wine) == []


def test_enter_on_the_check_box_closes_without_recording(wine, start_viewer):
    write_settings(wine, noticefiletime="20261215093000")
    put_picture(wine)
    viewer = start_viewer()
    before = settings_bytes(wine)
    tick(viewer)
    assert viewer.tree()["focus"] == CHECK_ID
    viewer.key("Return")
    assert viewer.wait_gone()
    viewer.wait_exit()
    assert settings_bytes(wine) == before


def test_ticked_without_a_notice_time_writes_it_empty(wine, start_viewer):
    (wine.pravik / "bin").mkdir(parents=True)
    put_picture(wine)
    viewer = start_viewer()
    tick(viewer)
    close_by(viewer, "esc")
    assert viewer.wait_gone()
    viewer.wait_exit()
    assert settings_bytes(wine).decode("cp949").split("\r\n")[:2] == ["[config]",
                                                                      "noticelasttime="]


def windows_version(wine):
    values = {}
    for name in ("ProductName", "CurrentVersion"):
        out = wine.run(["reg", "query", r"HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion",
                        "/v", name]).stdout.decode("cp949", errors="replace")
        line = next((l for l in out.splitlines() if name in l and "REG_SZ" in l), "")
        values[name] = line.split("REG_SZ", 1)[1].strip() if line else ""
    return "%s (%s)" % (values["ProductName"], values["CurrentVersion"])


def expected_body(record):
    """The body as it must go on the wire: compact JSON, members in ascending key order,
    non-ASCII text unescaped, in UTF-8."""
    return json.dumps({"recv_v3.notice_tracking": [record]}, separators=(",", ":"),
                      sort_keys=True, ensure_ascii=False).encode("utf-8")


@pytest.mark.parametrize("servertype, chartcode, version, stage, chart, sent_version", [
    pytest.param(0, 3030, "3.1.4", "dev", "3030", "3.1.4", id="dev"),
    pytest.param(1, 0xFFFFFFFF, "", "stg", "4294967295", "3.0.0", id="stg-empty-version"),
    pytest.param(2, None, None, "prd", "0", "3.0.0", id="prd-no-chart-no-version"),
    pytest.param(3, 7, "v", "unknown", "7", "v", id="unknown-3"),
    pytest.param(None, 7, "v", "unknown", "7", "v", id="servertype-missing"),
])
def test_click_event_request_at_the_collector(wine, start_viewer, installed, servertype,
                                               chartcode, version, stage, chart, sent_version):
    link = "https://localhost/공지/a\\b?c=d"
    write_settings(wine, noticelinkurl=link, version=version)
    wine.reg_add(pkwine.SETTINGS_KEY, "hospitalid", "REG_SZ", "병원-01")
    if servertype is not None:
        wine.reg_add(pkwine.SETTINGS_KEY, "servertype", "REG_DWORD", servertype)
    if chartcode is not None:
        wine.reg_add(pkwine.SETTINGS_KEY, "chartcode", "REG_DWORD", chartcode)
    put_picture(wine)
    viewer = start_viewer()
    viewer.tree()
    before = int(time.time())
    viewer.click(PICTURE_ID)
    assert wait_browser(wine) == [[link]]
    after = int(time.time())

    assert len(installed.requests) == 1
    request = installed.requests[0]
    assert (request.method, request.path) == ("POST", EVENT_PATH)
    assert request.header_values("Content-Type") == ["application/json"]
    assert request.header_values("X-TD-Write-Key") == [WRITE_KEY]
    assert request.header_values("X-TD-Data-Type") == ["k"]
    assert request.header_values("Content-Length") == [str(len(request.body))]
    assert request.header_values("Host") == [installed.host]

    record = json.loads(request.body)["recv_v3.notice_tracking"][0]
    assert before <= record["time"] <= after
    assert record["click_time"] == datetime.fromtimestamp(record["time"]).strftime(
        "%Y-%m-%d %H:%M:%S")
    assert request.body == expected_body({
        "chart": chart, "click_time": record["click_time"], "hospital_no": "병원-01",
        "os": windows_version(wine), "stage": stage, "target_url": link,
        "time": record["time"], "version": sent_version})


@pytest.mark.parametrize("mode, host, key, sends", [
    pytest.param("500", "good", WRITE_KEY, True, id="answers-500"),
    pytest.param("redirect", "good", WRITE_KEY, True, id="redirect-not-followed"),
    pytest.param("ok", "unreachable", WRITE_KEY, False, id="unreachable"),
    pytest.param("ok", "untrusted", WRITE_KEY, False, id="untrusted-certificate"),
    pytest.param("ok", None, WRITE_KEY, False, id="host-not-installed"),
    pytest.param("ok", "bad host!", WRITE_KEY, False, id="host-malformed"),
    pytest.param("ok", "good", None, False, id="key-not-installed"),
    pytest.param("ok", "good", "1234-not-a-write-key", False, id="key-malformed"),
])
def test_link_opens_whatever_happens_to_the_event(wine, start_viewer, installed, mode, host,
                                                   key, sends):
    installed.reset(mode)
    hosts = {"good": installed.host, "untrusted": installed.untrusted.host,
             "unreachable": "localhost:%d" % __import__("notice_peers").free_port()}
    install(wine, hosts.get(host, host), key)
    write_settings(wine, noticelinkurl=LINK)
    put_picture(wine)
    viewer = start_viewer()
    viewer.click(PICTURE_ID)
    assert wait_browser(wine) == [[LINK]]
    assert [r.path for r in installed.requests] == ([EVENT_PATH] if sends else [])
    # The untrusted peer sees the handshake fail before any request.
    assert installed.untrusted.requests == []


def test_silent_collector_holds_the_link_for_the_receive_timeout(wine, start_viewer, installed):
    installed.reset("silent")
    write_settings(wine, noticelinkurl=LINK)
    put_picture(wine)
    viewer = start_viewer()
    viewer.click(PICTURE_ID)
    deadline = time.monotonic() + 30
    while not installed.requests and time.monotonic() < deadline:
        time.sleep(0.02)
    assert installed.requests, "no event arrived"
    sent = installed.requests[0].at
    assert wait_browser(wine, timeout=30) == [[LINK]]
    waited = time.monotonic() - sent
    assert 9.0 <= waited <= 15.0, "the link opened %.1f s after the event" % waited
