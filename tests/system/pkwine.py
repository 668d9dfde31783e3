"""Running the x86_64 build under wine64 for the system tests and the benchmark.

Everything here drives real processes: a display of our own (Xvfb), a Wine prefix of our own,
the controller, and the pksend helper that talks to the controller's window.
"""

import os
import re
import select
import shutil
import subprocess
import tempfile
import time
from dataclasses import dataclass
from datetime import datetime
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build" / "x86_64"
CONTROLLER_EXE = BUILD / "bin" / "pkcontroller.exe"
TEST_BIN = BUILD / "tests" / "bin"
PKSEND_EXE = TEST_BIN / "pksend.exe"
PKINSTALL_EXE = TEST_BIN / "pkinstall.exe"
EMPTY_WINDOW_EXE = TEST_BIN / "empty_window.exe"
PKDOWNLOAD_EXE = TEST_BIN / "pkdownload.exe"
PKMARKER_EXE = TEST_BIN / "pkmarker.exe"
PKTRUST_EXE = TEST_BIN / "pktrust.exe"
PKVERIFY_EXE = TEST_BIN / "pkverify.exe"
PREFIXES = BUILD / "test-prefixes"
# The dialog font with the metrics it has on a clinic PC; the demo scripts import it too.
DIALOG_FONT_REG = ROOT / "scripts" / "lib" / "dialog-font.reg"
FONT_SUBSTITUTES = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes"

WINE64 = "/usr/lib/wine/wine64"
# The 32-bit loader; it runs only where the emulator for i386 programs is registered.
WINE32 = "/usr/lib/wine/wine"
WINESERVER = "/usr/lib/wine/wineserver64"

SETTINGS_KEY = r"HKCU\Software\pravik_v30"
INSTALL_KEY = r"HKLM\SOFTWARE\pravik_v30\Install"
EMPTY_WINDOW_NAME = "pk_empty_window"
# pksend's exit code when the window is not there.
NO_WINDOW = 2
# A key no one makes: reg's answer for it is its answer for any missing key, in the prefix's
# language.
NO_SUCH_KEY = r"HKCU\Software\pravik-test-no-such-key"


class WineGap(AssertionError):
    """A check that came out exactly as a known gap of Wine makes it come out. The gap's test is
    a strict xfail with raises=WineGap, so any other failure, a crash included, still fails."""


def raise_if_wine_gap(observed, expected, wine_gives, gap):
    """Raises WineGap when observed is not what was expected but just what the gap gives; the
    test's own check of observed comes after."""
    if observed != expected and observed == wine_gives:
        raise WineGap(gap)


def windows_path(path):
    """The name a Windows program in the prefix uses for a Linux path (drive Z: is /)."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def missing_build_files():
    return [p for p in (CONTROLLER_EXE, PKSEND_EXE, PKINSTALL_EXE, EMPTY_WINDOW_EXE, PKTRUST_EXE)
            if not p.is_file()]


class Xvfb:
    """A virtual display on a number Xvfb picks itself (-displayfd), so runs never collide."""

    def __init__(self, log_path):
        self.log_path = Path(log_path)
        self.process = None
        self.display = None

    def start(self, timeout=20):
        read_end, write_end = os.pipe()
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                 "-screen", "0", "1024x768x24"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + timeout
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise RuntimeError("Xvfb did not report its display; see %s" % self.log_path)
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise RuntimeError("Xvfb ended early; see %s" % self.log_path)
                number += chunk
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()
        return self.display

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None


def running_display(log_folder):
    """For a session fixture (yield from it): an Xvfb display of our own, stopped afterwards."""
    xvfb = Xvfb(Path(log_folder) / "xvfb.log")
    yield xvfb.start()
    xvfb.stop()


class WinePrefix:
    """A Wine prefix of our own under build/x86_64/test-prefixes/<name> (or root), with its own
    HOME, so the prefix's Desktop and Documents links never point into the real home folder."""

    def __init__(self, name, display, root=None, extra_env=None, create_timeout=180):
        self.root = Path(root) if root else PREFIXES / name
        self.create_timeout = create_timeout
        self.path = self.root / "prefix"
        self.home = self.root / "home"
        self.env = {k: v for k, v in os.environ.items()
                    if k.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy")
                    and not k.startswith("WINE")}
        self.env.update({
            "WINEPREFIX": str(self.path),
            "HOME": str(self.home),
            "DISPLAY": display,
            "LC_ALL": "ko_KR.UTF-8",
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        })
        self.env.update(extra_env or {})
        self._missing_key = None

    @classmethod
    def from_environment(cls):
        """The prefix scripts/lib/wine.sh set up for this process (WINEPREFIX, HOME, DISPLAY)."""
        prefix = cls("environment", os.environ["DISPLAY"], root=os.environ["WINEPREFIX"])
        prefix.path = prefix.root
        prefix.home = Path(os.environ["HOME"])
        prefix.env.update(WINEPREFIX=str(prefix.path), HOME=str(prefix.home))
        return prefix

    @property
    def drive_c(self):
        return self.path / "drive_c"

    @property
    def pravik(self):
        return self.drive_c / "pravik"

    @property
    def desktop(self):
        """The desktop folder of the prefix's user: Wine links it to Desktop in our HOME."""
        return self.home / "Desktop"

    def user_name(self):
        """The prefix user's name, as Wine named the user's folder under C:\\users."""
        names = [p.name for p in (self.drive_c / "users").iterdir() if p.name != "Public"]
        assert len(names) == 1, names
        return names[0]

    @property
    def log_folder(self):
        return self.pravik / "log" / "conlog"

    def create(self):
        """A new prefix each time: whatever an earlier run left is ended and removed first."""
        if self.path.exists():
            self.kill_server()
        shutil.rmtree(self.root, ignore_errors=True)
        (self.home / "Desktop").mkdir(parents=True)
        self.path.mkdir()
        self.start_server()
        try:
            result = self.run(["wineboot", "-i"], timeout=self.create_timeout)
        except BaseException:
            self.kill_server()
            raise
        if result.returncode != 0:
            self.kill_server()
            raise RuntimeError("wineboot failed: %s" % result.stderr.decode(errors="replace"))
        self.map_dialog_font()

    def map_dialog_font(self):
        """Makes the viewer's dialog lay out as on a clinic PC (see DIALOG_FONT_REG)."""
        imported = self.run(["reg", "import", windows_path(DIALOG_FONT_REG)])
        mapped = self.run(["reg", "query", FONT_SUBSTITUTES, "/v", "MS Shell Dlg"])
        if imported.returncode != 0 or b"DejaVu Sans Condensed" not in mapped.stdout:
            self.kill_server()
            raise RuntimeError("the dialog font mapping was not stored: reg import %d %r, "
                               "query %r" % (imported.returncode, imported.stderr, mapped.stdout))

    def start_server(self):
        # A persistent server keeps every later start quick; kill_server ends it.
        subprocess.run([WINESERVER, "-p"], env=self.env, check=True, timeout=30)

    def kill_server(self):
        """Ends this prefix's processes; the server writes the registry to the .reg files."""
        subprocess.run([WINESERVER, "-k"], env=self.env, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([WINESERVER, "-w"], env=self.env, timeout=60)

    def run(self, args, timeout=60, extra_env=None):
        """Runs a program to its end. Its output goes through files, not pipes: programs it
        starts in the prefix (services, the desktop) inherit them and outlive it."""
        env = dict(self.env, **(extra_env or {}))
        command = [WINE64] + [str(a) for a in args]
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=err, timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(command, code, out.read(), err.read())

    def run_tool(self, args, timeout=60):
        """run() for a program that always prints something before it fails. Under load Wine
        now and then ends a just-started program with code 1 before its main runs: such a
        silent failure is run once more."""
        result = self.run(args, timeout=timeout)
        if result.returncode != 0 and not result.stdout and not result.stderr:
            result = self.run(args, timeout=timeout)
        return result

    def reg_add(self, key, name, kind, data):
        result = self.run(["reg", "add", key, "/v", name, "/t", kind, "/d", str(data), "/f"])
        assert result.returncode == 0, result.stderr

    def reg_delete(self, key):
        """Deletes key with all it holds; fails unless the key is gone or was never there."""
        result = self.run_tool(["reg", "delete", key, "/f"])
        if result.returncode == 0:
            return
        assert (result.returncode, result.stdout) == self._missing_key_answer(), (
            "reg delete %s: exit code %d, stdout %r, stderr %r"
            % (key, result.returncode, result.stdout, result.stderr))

    def _missing_key_answer(self):
        """(exit code, output) of reg for a key that is not there, learnt once per prefix."""
        if self._missing_key is None:
            missing = self.run_tool(["reg", "query", NO_SUCH_KEY])
            assert missing.returncode != 0 and missing.stdout, (
                "reg query of a missing key: exit code %d, stdout %r, stderr %r"
                % (missing.returncode, missing.stdout, missing.stderr))
            self._missing_key = (missing.returncode, missing.stdout)
        return self._missing_key

    def write_settings_file(self, text):
        folder = self.pravik / "bin"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "pkconfig.ini").write_bytes(text.replace("\n", "\r\n").encode("ascii"))

    def reset(self):
        """What one test leaves must not reach the next: C:\\pravik, the settings key, the
        installation settings and the desktop."""
        if self.pravik.exists():
            shutil.rmtree(self.pravik)
        self.reg_delete(SETTINGS_KEY)
        self.reg_delete(INSTALL_KEY)
        for entry in self.desktop.iterdir():
            if entry.is_dir() and not entry.is_symlink():
                shutil.rmtree(entry)
            else:
                entry.unlink()

    def install(self, name, value):
        """Writes one installation setting as the installation does."""
        result = self.run([PKINSTALL_EXE, "set", name, value])
        assert result.returncode == 0, result.stderr

    def pksend(self, *args, wait=None, window=None, timeout=30):
        """Runs pksend; returns (exit code, the words it printed)."""
        options = []
        if wait is not None:
            options += ["--wait", str(wait)]
        if window is not None:
            options += ["--window", window]
        result = self.run_tool([PKSEND_EXE] + options + list(args), timeout=timeout)
        assert result.returncode in (0, NO_WINDOW), (
            "pksend %s: exit code %d, stdout %r, stderr %r"
            % (" ".join(args), result.returncode, result.stdout, result.stderr))
        return result.returncode, result.stdout.decode(errors="replace").split()

    def send(self, *args, window=None):
        """Sends one message to the window, which must be there; returns the LRESULT."""
        code, out = self.pksend(*args, window=window)
        assert code == 0, "no window to send %s to" % (args,)
        return int(out[-1])

    def window_present(self, window=None):
        return self.pksend("find", window=window)[0] == 0


class WineProcess:
    """A Windows program started under wine64 (or the given loader); the pid is the Windows
    process itself."""

    def __init__(self, prefix, exe, output_path, extra_env=None, loader=WINE64):
        env = dict(prefix.env, **(extra_env or {}))
        self.prefix = prefix
        self.output_path = Path(output_path)
        with open(self.output_path, "wb") as output:
            self.process = subprocess.Popen([loader, str(exe)], env=env,
                                            stdin=subprocess.DEVNULL, stdout=output,
                                            stderr=output)

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout=20):
        return self.process.wait(timeout)

    def output(self):
        return self.output_path.read_bytes()

    def end(self, window=None):
        """Closes the program if it still runs, by its window and else by its pid."""
        if not self.running():
            return
        self.prefix.pksend("close", window=window)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Controller(WineProcess):
    def __init__(self, prefix, output_path, extra_env=None, exe=CONTROLLER_EXE, loader=WINE64):
        super().__init__(prefix, exe, output_path, extra_env, loader)

    def wait_window(self, timeout=30):
        code, _ = self.prefix.pksend("find", wait=timeout, timeout=timeout + 30)
        assert code == 0, "the controller showed no window; output: %r" % self.output()

    def stop(self, timeout=20):
        """Exit command 105, as the menu sends it; returns the exit code."""
        assert self.prefix.send("command", 105) == 0
        return self.wait(timeout)


LINE_END = b"\r\r\n"
LINE = re.compile(
    rb"\[(\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{3})\]"
    rb"\[PKCO(ERR|WRN|INF1)\]\[(\d+)\]\[(\d+)\] (.*)", re.S)
START_JOB = re.compile(r"\[_ThreadProc\]Start Job\[(-?\d+)\] data\[(.*)\]", re.S)
# The shortcut step's lines in a fresh prefix (no remote-support program, no hosts installed):
# the first is the step's first line, the last ends the worker's first pass.
SHORTCUTS_LINE = r"[_ThreadProc]Start Create ShortCut[C:\pravik\bin\TeamViewerQS.exe][0xFFFFFFFF]"
SHORTCUT_STEP_LINES = [
    SHORTCUTS_LINE,
    "[SetupDesktopShortcuts]DownloadHost is not set or not a host name; the remote-support "
    "program is not downloaded",
    "[SetupDesktopShortcuts]WebHost is not set or not a host name; the web shortcut is not made",
]
FIRST_PASS_DONE_LINE = SHORTCUT_STEP_LINES[-1]


@dataclass
class LogLine:
    time: datetime
    level: str
    thread: int
    source_line: int
    message: str
    file: str

    def job(self):
        """(kind, data) when this is a Start Job line, else None."""
        match = START_JOB.fullmatch(self.message)
        return (int(match.group(1)), match.group(2)) if match else None


def parse_log_line(raw, file_name=""):
    match = LINE.fullmatch(raw)
    if not match:
        return None
    year, month, day, hour, minute, second, ms = (int(g) for g in match.groups()[:7])
    return LogLine(datetime(year, month, day, hour, minute, second, ms * 1000),
                   match.group(8).decode(), int(match.group(9)), int(match.group(10)),
                   match.group(11).decode("latin-1"), file_name)


def log_files(prefix):
    folder = prefix.log_folder
    return sorted(folder.glob("Log_*.log")) if folder.is_dir() else []


def read_log(prefix):
    """Every complete line of the day files, oldest file first; a line still being written
    (no line end yet) is left for the next read."""
    lines = []
    for path in sorted(log_files(prefix), key=lambda p: p.stat().st_mtime):
        for raw in path.read_bytes().split(LINE_END)[:-1]:
            line = parse_log_line(raw, path.name)
            assert line is not None, "not a log line in %s: %r" % (path.name, raw)
            lines.append(line)
    return lines


def wait_for_log(prefix, predicate, timeout=10, count=1):
    """Waits until `count` lines satisfy predicate; returns the whole log then."""
    deadline = time.monotonic() + timeout
    while True:
        lines = read_log(prefix)
        if sum(1 for line in lines if predicate(line)) >= count:
            return lines
        if time.monotonic() > deadline:
            raise AssertionError("no such log line within %ss; log:\n%s" % (
                timeout, "\n".join(line.message for line in lines)))
        time.sleep(0.05)


def started_jobs(lines):
    return [line.job() for line in lines if line.job() is not None]


# Jobs run in the order they came, so once this one has started, every job queued before it
# has started too: what comes before it in the log is all a message queued.
SENTINEL_JOB = (3, "end")


def jobs_queued_by(prefix, *message):
    """Sends message, then the sentinel job; returns (LRESULT, jobs started before the
    sentinel, log lines up to the sentinel's Start Job line)."""
    before = len(read_log(prefix))
    result = prefix.send(*message)
    prefix.send("copydata", str(SENTINEL_JOB[0]), "--text", SENTINEL_JOB[1])
    lines = wait_for_log(prefix, lambda line: line.job() == SENTINEL_JOB)[before:]
    lines = lines[:[line.job() for line in lines].index(SENTINEL_JOB)]
    return result, started_jobs(lines), lines


# One OutputDebugStringA call as Wine prints it with WINEDEBUG=+debugstr: the calling thread
# in hex, then the text with C escapes.
DEBUG_OUTPUT = re.compile(rb'^([0-9a-f]{4,8}):warn:debugstr:OutputDebugStringA "(.*)"$', re.M)


def debug_output(wine_stderr):
    """(thread id, text) of each debugger output line."""
    return [(int(thread, 16), text.decode("ascii").encode("latin-1").decode("unicode_escape"))
            for thread, text in DEBUG_OUTPUT.findall(wine_stderr)]
