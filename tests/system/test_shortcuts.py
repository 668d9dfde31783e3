"""On its first pass the controller puts two shortcuts on the user's desktop: a shell link to the
remote-support program, made anew on every start and downloaded first when the program is
missing, and an Internet shortcut to the hospital page, made only when missing. A downloaded
program is kept only when its signature verifies."""

import re
import struct
from dataclasses import dataclass

import pytest

import pkwine
from httppeer import NOT_FOUND_PAGE, S3_NO_SUCH_KEY
from pkwine import wait_for_log

LINK_NAME = "프라빅  원격지원.lnk"
WEB_NAME = "프라빅 병원관리자.url"
PROGRAM = r"C:\pravik\bin\TeamViewerQS.exe"
ICON = r"C:\pravik\bin\favicon.ico"
DOWNLOAD_PATH = "/V3+Deploy/TeamViewerQS.exe"
WEB_HOST = "hospital.localhost"
FAVICON_RESOURCE = pkwine.ROOT / "controller" / "res" / "favicon.ico"
SW_SHOW = 5
TRUST_E_NOSIGNATURE = 0x800B0100
TRUST_E_BAD_DIGEST = 0x80096010

RESULT_LINE = re.compile(r"\[_ThreadProc\]Create Shortcut Result\[(-?\d+)\] Err\[(-?\d+)\] "
                         r"Src\[(.*)\] Dst\[(.*)\]", re.S)
WEB_LINE = re.compile(r"\[_ThreadProc\]Create Shortcut\[(-?\d+)\] Src\[(.*)\] Dst\[(.*)\]", re.S)


def as_logged(text):
    """The controller logs Korean text in code page 949; read_log reads bytes as Latin-1."""
    return text.encode("cp949").decode("latin-1")


def desktop_windows_path(wine):
    return "C:\\users\\%s\\Desktop" % wine.user_name()


@dataclass
class ShellLink:
    target: str
    working_dir: str
    show_command: int
    icon_location: str


def read_shell_link(path):
    """The fields of a .lnk file, read from its binary layout."""
    data = path.read_bytes()
    assert struct.unpack_from("<I", data, 0)[0] == 0x4C, "not a shell link"
    flags, = struct.unpack_from("<I", data, 0x14)
    show_command, = struct.unpack_from("<I", data, 0x3C)
    pos = 0x4C
    if flags & 0x1:  # item id list
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    target = None
    if flags & 0x2:  # link info
        size, _, info_flags, _, base, _, suffix = struct.unpack_from("<7I", data, pos)

        def text_at(offset):
            return data[pos + offset:data.index(b"\0", pos + offset)].decode("cp949")

        if info_flags & 0x1:
            target = text_at(base) + text_at(suffix)
        pos += size
    strings = {}
    for bit, name in ((0x4, "name"), (0x8, "relative_path"), (0x10, "working_dir"),
                      (0x20, "arguments"), (0x40, "icon_location")):
        if flags & bit:
            count, = struct.unpack_from("<H", data, pos)
            pos += 2
            if flags & 0x80:  # unicode
                strings[name] = data[pos:pos + 2 * count].decode("utf-16-le")
                pos += 2 * count
            else:
                strings[name] = data[pos:pos + count].decode("cp949")
                pos += count
    # Wine counts the terminating NUL in each string; Windows does not.
    strings = {name: value.rstrip("\0") for name, value in strings.items()}
    return ShellLink(target, strings.get("working_dir"), show_command,
                     strings.get("icon_location"))


def read_internet_shortcut(path):
    """The [InternetShortcut] section of a .url file as a dict; keys in lower case, as the
    profile functions that read such files ignore their case (Wine writes some in capitals)."""
    section, values = None, {}
    for line in path.read_bytes().decode("cp949").splitlines():
        line = line.strip()
        if line.startswith("["):
            section = line
        elif section == "[InternetShortcut]" and "=" in line:
            key, value = line.split("=", 1)
            values[key.lower()] = value
    return values


def install(wine, download_host=None, web_host=None):
    (wine.pravik / "bin").mkdir(parents=True, exist_ok=True)
    if download_host is not None:
        wine.install("DownloadHost", download_host)
    if web_host is not None:
        wine.install("WebHost", web_host)


def run_first_pass(wine, start_controller, done, count=1):
    """Starts a controller, waits for `count` lines that end its shortcut step, stops it;
    returns the messages of the worker's lines of this start."""
    before = len(pkwine.read_log(wine))
    controller = start_controller()
    lines = wait_for_log(wine, done, timeout=30, count=count)[before:]
    assert controller.stop() == 0
    worker = next(line.thread for line in lines if line.message.startswith(
        "[_ThreadProc]Start Create ShortCut["))
    return [line.message for line in lines if line.thread == worker]


def is_web_line(line):
    return WEB_LINE.fullmatch(line.message) is not None


def is_result_line(line):
    return RESULT_LINE.fullmatch(line.message) is not None


def is_first_pass_done(line):
    return line.message == pkwine.FIRST_PASS_DONE_LINE


def download_host(peer):
    """host:port of the peer's HTTPS side, as the installation would name the download host."""
    return peer.url("", https=True).split("://", 1)[1]


def requested_paths(peer):
    return [request.path for request in peer.taken()]


def program_file(wine):
    return wine.pravik / "bin" / "TeamViewerQS.exe"


def test_first_start_makes_both_and_next_start_remakes_only_the_link(
        wine, start_controller, http_peer, test_programs):
    http_peer.serve(DOWNLOAD_PATH, test_programs["signed"])
    install(wine, download_host(http_peer), WEB_HOST)
    messages = run_first_pass(wine, start_controller, is_web_line)

    desktop = desktop_windows_path(wine)
    assert sorted(p.name for p in wine.desktop.iterdir()) == sorted([LINK_NAME, WEB_NAME])
    assert read_shell_link(wine.desktop / LINK_NAME) == ShellLink(
        target=PROGRAM, working_dir=desktop + "\\", show_command=SW_SHOW, icon_location=None)
    assert read_internet_shortcut(wine.desktop / WEB_NAME) == {
        "url": "https://%s/hospital" % WEB_HOST, "iconfile": ICON, "iconindex": "0"}
    assert (wine.pravik / "bin" / "favicon.ico").read_bytes() == FAVICON_RESOURCE.read_bytes()
    assert program_file(wine).read_bytes() == test_programs["signed"]
    assert requested_paths(http_peer) == [DOWNLOAD_PATH]

    assert messages[0] == pkwine.SHORTCUTS_LINE
    result = RESULT_LINE.fullmatch(messages[1])
    assert result and result.group(1) == "1"
    assert (result.group(3), result.group(4)) == (PROGRAM, as_logged(desktop + "\\" + LINK_NAME))
    web = WEB_LINE.fullmatch(messages[2])
    assert web and web.group(2) == as_logged(desktop + "\\" + WEB_NAME)
    assert web.group(3) == "https://%s/hospital/login" % WEB_HOST
    assert len(messages) == 3

    # The user edits both shortcuts and the icon; the next start puts back only the link.
    http_peer.reset()
    (wine.desktop / LINK_NAME).write_bytes(b"edited by the user")
    edited_web = b"[InternetShortcut]\r\nURL=https://elsewhere.localhost/\r\n"
    (wine.desktop / WEB_NAME).write_bytes(edited_web)
    (wine.pravik / "bin" / "favicon.ico").write_bytes(b"another icon")
    messages = run_first_pass(wine, start_controller, is_result_line, count=2)

    assert read_shell_link(wine.desktop / LINK_NAME).target == PROGRAM
    assert (wine.desktop / WEB_NAME).read_bytes() == edited_web
    assert (wine.pravik / "bin" / "favicon.ico").read_bytes() == b"another icon"
    assert requested_paths(http_peer) == []
    assert RESULT_LINE.fullmatch(messages[-1]).group(1) == "1"
    assert not any(WEB_LINE.fullmatch(m) for m in messages)


@pytest.mark.parametrize("served, status, trust", [
    pytest.param("unsigned", 200, TRUST_E_NOSIGNATURE, id="unsigned"),
    pytest.param("changed", 200, TRUST_E_BAD_DIGEST, id="changed-after-signing"),
    pytest.param(NOT_FOUND_PAGE, 404, None, id="404"),
    pytest.param(S3_NO_SUCH_KEY, 404, None, id="s3-error-document"),
    pytest.param(S3_NO_SUCH_KEY, 200, None, id="s3-error-document-with-200"),
])
def test_program_that_does_not_verify_is_not_kept_and_next_start_retries(
        wine, start_controller, http_peer, test_programs, served, status, trust):
    body = test_programs[served] if isinstance(served, str) else served
    http_peer.serve(DOWNLOAD_PATH, body, status=status)
    install(wine, download_host(http_peer))
    messages = run_first_pass(wine, start_controller, is_first_pass_done)

    assert list(wine.desktop.iterdir()) == []
    assert list((wine.pravik / "bin").iterdir()) == []
    assert requested_paths(http_peer) == [DOWNLOAD_PATH]
    refused = "[SetupDesktopShortcuts]downloaded program not verified, deleted[%s][0x%08X]" % (
        PROGRAM, trust or 0)
    assert (refused in messages) == (trust is not None), messages
    assert not any(RESULT_LINE.fullmatch(m) for m in messages)

    http_peer.serve(DOWNLOAD_PATH, test_programs["signed"])
    run_first_pass(wine, start_controller, is_result_line)
    assert read_shell_link(wine.desktop / LINK_NAME).target == PROGRAM
    assert program_file(wine).read_bytes() == test_programs["signed"]


@pytest.mark.parametrize("present, served, linked, kept", [
    pytest.param("signed", None, True, "signed", id="signed-nothing-downloaded"),
    pytest.param(b"", "signed", True, "signed", id="empty-counts-as-missing"),
    pytest.param("unsigned", "signed", True, "signed", id="unsigned-counts-as-missing"),
    pytest.param("unsigned", None, False, "unsigned", id="unsigned-and-download-fails"),
])
def test_program_already_present_is_linked_only_when_it_verifies(
        wine, start_controller, http_peer, test_programs, present, served, linked, kept):
    install(wine, download_host(http_peer))
    program_file(wine).write_bytes(test_programs.get(present, present))
    if served is not None:
        http_peer.serve(DOWNLOAD_PATH, test_programs[served])
    messages = run_first_pass(wine, start_controller, is_first_pass_done)

    assert messages[0].startswith("[_ThreadProc]Start Create ShortCut[%s][0x" % PROGRAM)
    assert messages[0] != pkwine.SHORTCUTS_LINE  # the probe found the file
    assert ((wine.desktop / LINK_NAME).exists()) == linked
    assert program_file(wine).read_bytes() == test_programs[kept]
    assert requested_paths(http_peer) == ([] if present == "signed" else [DOWNLOAD_PATH])


def test_malformed_hosts_make_no_shortcut(wine, start_controller, http_peer):
    install(wine, "localhost/V3?x=", "hospital localhost")
    messages = run_first_pass(wine, start_controller, is_first_pass_done)
    assert messages == pkwine.SHORTCUT_STEP_LINES
    assert list(wine.desktop.iterdir()) == []
    assert requested_paths(http_peer) == []
