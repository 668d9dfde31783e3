"""Fixtures of the system tests: one Xvfb and one fresh Wine prefix per run, reset between
tests, and the controller started and always stopped again."""

import shutil

import pytest

import peers
import pkwine


@pytest.fixture(scope="session")
def display(tmp_path_factory):
    missing = pkwine.missing_build_files()
    if missing:
        pytest.exit("build first (bash scripts/build.sh x86_64); missing: %s"
                    % ", ".join(str(p) for p in missing), returncode=1)
    xvfb = pkwine.Xvfb(tmp_path_factory.mktemp("xvfb") / "xvfb.log")
    yield xvfb.start()
    xvfb.stop()


@pytest.fixture(scope="session")
def wine_prefix(display):
    prefix = pkwine.WinePrefix("system", display)
    prefix.create()
    yield prefix
    prefix.kill_server()


@pytest.fixture
def wine(wine_prefix):
    """The run's prefix with no C:\\pravik and no settings key, and no controller running."""
    wine_prefix.reset()
    assert not wine_prefix.window_present(), "a controller from outside this test is running"
    yield wine_prefix
    if wine_prefix.window_present():
        # Something started outside the test's own helpers: end all of this prefix's processes.
        wine_prefix.kill_server()
        wine_prefix.start_server()
        pytest.fail("a controller window was left running")


@pytest.fixture
def start_controller(wine, tmp_path):
    """Starts a controller and waits for its window; every one started is ended afterwards."""
    started = []

    def start(extra_env=None, wait=True):
        controller = pkwine.Controller(
            wine, tmp_path / ("controller-%d.out" % len(started)), extra_env)
        started.append(controller)
        if wait:
            controller.wait_window()
        return controller

    yield start
    for controller in started:
        controller.end()


@pytest.fixture
def controller(start_controller, wine):
    """A running controller whose worker has finished its first pass."""
    running = start_controller()
    pkwine.wait_for_log(wine, lambda line: line.message == pkwine.FIRST_PASS_DONE_LINE)
    return running



@pytest.fixture(scope="session")
def pki(tmp_path_factory, wine_prefix):
    """The run's test CA, trusted in the run's prefix only (its machine Root store)."""
    made = peers.LocalPki(tmp_path_factory.mktemp("pki")).create()
    shutil.copyfile(made.ca_der, wine_prefix.drive_c / "pk_test_ca.der")
    result = wine_prefix.run([pkwine.PKTRUST_EXE, "C:\\pk_test_ca.der"])
    assert result.returncode == 0, result.stderr
    return made


@pytest.fixture(scope="session")
def https_server(pki):
    server = peers.HttpsPeer(pki.server_cert, pki.server_key).start()
    yield server
    server.stop()


@pytest.fixture
def https_peer(https_server):
    """The HTTPS server on localhost with no answers set and no requests recorded."""
    https_server.reset()
    yield https_server
    https_server.reset()


@pytest.fixture(scope="session")
def test_programs(pki, tmp_path_factory):
    """A real program's bytes: signed by the test CA's code signer, unsigned, and changed."""
    return peers.make_test_programs(pki, pkwine.EMPTY_WINDOW_EXE,
                                    tmp_path_factory.mktemp("programs"))
