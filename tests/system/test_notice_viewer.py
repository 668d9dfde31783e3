"""The notice viewer under Wine: its window, the picture and its scroll bars, the link a click
opens, the click event at a local collector, and what closing writes."""

import json
import time
from datetime import datetime

import pytest

import pkwine
from notice_peers import (CAPTION, CHECK_ID, CLIENT_EDGE, CLOSE_ID, EVENT_PATH, PICTURE_ID,
                          WRITE_KEY, browser_opened, child, make_coded_picture, make_picture,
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


def put_coded_picture(wine, width, height):
    wine.pravik.mkdir(parents=True, exist_ok=True)
    make_coded_picture(wine.pravik / "notification_00.jpg", width, height)


def install(wine, host, key):
    for name, value, kind in (("CollectorHost", host, "set"), ("WriteKey", key, "secret")):
        command = [pkwine.PKINSTALL_EXE] + (["delete", name] if value is None else
                                            [kind, name, value])
        result = wine.run(command)
        if result.returncode == 1 and not result.stderr:
            # Wine now and then ends a just-started program with code 1 before its main runs
            # (pkinstall says why whenever it fails): start it once more.
            result = wine.run(command)
        assert result.returncode == 0, (command, result.stderr)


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


def test_a_picture_file_that_is_no_picture_still_gives_a_working_window(wine, start_viewer,
                                                                        installed):
    # What a web server's error page leaves under the picture's name.
    wine.pravik.mkdir(parents=True)
    (wine.pravik / "notification_00.jpg").write_bytes(
        b"<html><head><title>404 Not Found</title></head>\r\n"
        b"<body><h1>Not Found</h1><p>The requested URL was not found.</p></body></html>\r\n")
    write_settings(wine, noticelinkurl=LINK)
    viewer = start_viewer()
    tree = viewer.tree()
    assert [c["id"] for c in tree["children"]] == [PICTURE_ID, CLOSE_ID, CHECK_ID, 0]
    assert not child(tree, 0)["style"] & (WS_HSCROLL | WS_VSCROLL)
    assert viewer.wait_pixel(*AT, lambda rgb: rgb == "FFFFFF") == "FFFFFF", "not a white area"
    viewer.click(PICTURE_ID)
    assert wait_browser(wine) == [[LINK]]
    assert [r.path for r in installed.requests] == [EVENT_PATH]
    viewer.click_close_button()
    assert viewer.wait_gone(), "the dialog did not close"
    assert viewer.wait_exit() == 0


def test_window_size_style_and_picture_area_clear_of_the_buttons(wine, start_viewer):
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

    # As on a clinic PC, whose dialog font makes a dialog unit 6 / 4 pixels wide and 13 / 8
    # high, the close button and the check box lie whole inside the client area.
    def pixels(units, base, per):
        return (units * base + per // 2) // per

    for control, (x, width, height) in {CLOSE_ID: (462, 58, 14), CHECK_ID: (392, 64, 10)}.items():
        left, top, right, bottom = child(tree, control)["rect"]
        assert (left, right - left, bottom - top) == (
            pixels(x, 6, 4), pixels(width, 6, 4), pixels(height, 13, 8)), (control, tree)
        assert 0 <= left and right <= tree["client"][2], (control, tree)
        assert 0 <= top and bottom <= tree["client"][3], (control, tree)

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
        viewer.poke("resize", width, height)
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


SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN = 0, 1, 2, 3
SB_THUMBPOSITION, SB_THUMBTRACK, SB_TOP, SB_BOTTOM, SB_ENDSCROLL = 4, 5, 6, 7, 8
# Where the tests read which part of a coded picture is shown: a little inside the control's
# left edge, which lies under the window frame (the picture area starts at its outer edge).
AT = (10, 5)


def shown_at(offset):
    """The coded picture's (column, row) at AT when the picture is scrolled to offset."""
    return AT[0] + offset[0], AT[1] + offset[1]


def test_scroll_offsets_stay_inside_the_picture(wine, start_viewer):
    # On an axis without a bar no code moves the picture: a change on the other axis, shown
    # after them, shows the offset they left.
    for (width, height), idle, moving, moved in (((1400, 300), "v", "h", (1, 0)),
                                                 ((300, 1400), "h", "v", (0, 1))):
        put_coded_picture(wine, width, height)
        viewer = start_viewer()
        viewer.tree()
        for code in (SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_TOP, SB_BOTTOM):
            viewer.poke("scroll", idle, code)
        viewer.poke("scroll", idle, SB_THUMBPOSITION, 50)
        if idle == "v":
            viewer.poke("wheel", -120)
        viewer.poke("scroll", moving, SB_LINEDOWN)
        assert viewer.wait_position(*AT, shown_at(moved)) == shown_at(moved), (width, height)
        viewer.end()

    # Both bars: the codes move by their amounts, and no code takes an offset below 0 or
    # beyond the picture size less the visible size. Each row's offset is read after the row;
    # a row that must move nothing is followed by one whose offset shows it did not.
    put_coded_picture(wine, 1400, 1200)
    viewer = start_viewer()
    visible_w, visible_h = child(viewer.tree(), 0)["clientsize"]
    end = (1400 - visible_w, 1200 - visible_h)
    rows = [
        ([("h", SB_LINEDOWN), ("v", SB_PAGEDOWN)], (1, 20)),
        ([("h", SB_PAGEDOWN), ("v", SB_BOTTOM)], (21, 21)),  # the far-edge code: one pixel
        ([("h", SB_TOP), ("v", SB_LINEUP), ("v", SB_ENDSCROLL)], (20, 20)),
        ([("h", SB_THUMBTRACK, 300), ("v", SB_THUMBPOSITION, 200)], (300, 200)),
        ([("h", SB_THUMBPOSITION, 5000), ("v", SB_THUMBTRACK, 5000)], end),
        ([("h", SB_LINEDOWN), ("h", SB_BOTTOM), ("v", SB_PAGEDOWN), ("wheel", -120)], end),
        ([("h", SB_PAGEUP), ("v", SB_LINEUP)], (end[0] - 20, end[1] - 1)),
        ([("h", SB_THUMBPOSITION, 0), ("v", SB_THUMBPOSITION, 0)], (0, 0)),
        ([("h", SB_LINEUP), ("h", SB_TOP), ("v", SB_PAGEUP), ("wheel", 120)], (0, 0)),
        ([("h", SB_LINEDOWN), ("v", SB_LINEDOWN)], (1, 1)),
    ]
    for commands, offset in rows:
        for command in commands:
            viewer.poke(*(("wheel",) + command[1:] if command[0] == "wheel" else
                          ("scroll",) + command))
        assert viewer.wait_position(*AT, shown_at(offset)) == shown_at(offset), commands
        if offset == end:
            # The picture's last row and column are the last visible ones.
            corner = viewer.wait_position(visible_w - 1, visible_h - 1, (1399, 1199))
            assert corner == (1399, 1199), commands


def test_mouse_wheel_on_the_dialog_moves_the_picture(wine, start_viewer):
    put_coded_picture(wine, 400, 1600)  # taller than the area and narrow: a vertical bar only
    viewer = start_viewer()
    tree = viewer.tree()
    bottom = 1600 - child(tree, 0)["clientsize"][1]
    # One notch of a real wheel towards the user, the pointer over the picture.
    x, y = viewer.point(PICTURE_ID)
    viewer.xdotool("mousemove", x, y, "click", "5")
    assert viewer.wait_position(*AT, shown_at((0, 120))) == shown_at((0, 120))
    # Then wheel messages to the dialog. A row that moves nothing is followed by one whose
    # offset shows it did not.
    rows = [
        (120, 0),
        (120, 0),  # at the top
        (-1, 1),
        (-359, 360),
        (240, 120),
        (-5000, bottom),
        (-120, bottom),  # at the bottom
        (1, bottom - 1),
        (32767, 0),
        (-120, 120),
    ]
    for delta, offset in rows:
        viewer.poke("dialog-wheel", delta)
        assert viewer.wait_position(*AT, shown_at((0, offset))) == shown_at((0, offset)), delta
    viewer.end()

    # Without a vertical bar the wheel moves nothing; the horizontal step after it shows that.
    put_coded_picture(wine, 1400, 300)
    viewer = start_viewer()
    viewer.tree()
    viewer.poke("dialog-wheel", -120)
    viewer.poke("scroll", "h", SB_LINEDOWN)
    assert viewer.wait_position(*AT, shown_at((1, 0))) == shown_at((1, 0))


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
        # Input is handled in order: once a later click has ticked the box, the picture's
        # click has been handled, with any event it sent and any browser it started.
        tick(viewer)
        assert installed.requests == []
        # A web link clicked now opens alone: a browser of the first click would be older.
        write_settings(wine, noticelinkurl=LINK)
        viewer.click(PICTURE_ID)
        assert wait_browser(wine) == [[LINK]]
        assert [json.loads(r.body)["recv_v3.notice_tracking"][0]["target_url"]
                for r in installed.requests] == [LINK]
    else:
        assert wait_browser(wine) == [[opened]]
        assert len(installed.requests) == 1
        assert json.loads(installed.requests[0].body)[
            "recv_v3.notice_tracking"][0]["target_url"] == opened
    assert viewer.process.running(), "the dialog stays open"


def tick(viewer):
    viewer.click(CHECK_ID)
    viewer.wait_checked()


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
    assert viewer.wait_exit() == 0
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
    assert viewer.wait_exit() == 0
    assert settings_bytes(wine) == before


def test_ticked_without_a_notice_time_writes_it_empty(wine, start_viewer):
    (wine.pravik / "bin").mkdir(parents=True)
    put_picture(wine)
    viewer = start_viewer()
    tick(viewer)
    close_by(viewer, "esc")
    assert viewer.wait_gone()
    assert viewer.wait_exit() == 0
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
