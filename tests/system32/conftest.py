"""Fixtures of the 32-bit stage: the i686 deliverables in a prefix of their own, started by the
32-bit Wine loader, which this machine runs under user-mode emulation. Every wait is long
because every 32-bit start is slow."""

import signal
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "system"))

import notice_peers  # noqa: E402
import pkwine  # noqa: E402

BUILD_32 = pkwine.ROOT / "build" / "i686"
CONTROLLER_32 = BUILD_32 / "bin" / "pkcontroller.exe"
NOTICE_32 = BUILD_32 / "bin" / "pknotice.exe"
# With the emulator's whole 4 GiB guest space, Wine's start-up probes the upper half 64 KiB at
# a time and each probe is slow under emulation: a start took minutes. 2.25 GiB leaves Wine's
# own libraries room above the programs' 2 GiB and starts in seconds.
EMULATOR_ENV = {"QEMU_RESERVED_VA": "0x90000000"}
# A 32-bit start under emulation: seconds as a rule, minutes on a loaded machine.
START_TIMEOUT = 300


def _stop(signum, frame):
    raise KeyboardInterrupt


# The stage's script stops the tests with SIGTERM: ending as on Ctrl-C runs every teardown, so
# no display, prefix or 32-bit process outlives the stage.
signal.signal(signal.SIGTERM, _stop)


@pytest.fixture(scope="session")
def display(tmp_path_factory):
    missing = [p for p in (CONTROLLER_32, NOTICE_32) if not p.is_file()]
    missing += pkwine.missing_build_files()
    if missing:
        pytest.exit("build first (bash scripts/build.sh); missing: %s"
                    % ", ".join(str(p) for p in missing), returncode=1)
    yield from pkwine.running_display(tmp_path_factory.mktemp("xvfb"))


@pytest.fixture(scope="session")
def wine(display):
    """A fresh 64-bit prefix with its 32-bit half, made while the emulator is registered."""
    prefix = pkwine.WinePrefix("i686", display, root=BUILD_32 / "test-prefix",
                               extra_env=EMULATOR_ENV, create_timeout=900)
    prefix.create()
    yield prefix
    prefix.kill_server()


@pytest.fixture(scope="session")
def collector(wine, tmp_path_factory):
    """The local analytics collector over HTTPS, its test CA trusted by this prefix only."""
    certificates = notice_peers.make_certificates(tmp_path_factory.mktemp("collector"))
    trusted = wine.run([notice_peers.PKTRUST_EXE, certificates["ca.der"]])
    assert trusted.returncode == 0, trusted.stderr
    peer = notice_peers.Collector(certificates["server"]).start()
    yield peer
    peer.stop()


@pytest.fixture(scope="session")
def notice_desktop(wine):
    """Wine's own title bar with its close box, and the test browser for http and https."""
    wine.reg_add(r"HKCU\Software\Wine\X11 Driver", "Decorated", "REG_SZ", "N")
    notice_peers.register_browser(wine)
    return wine
