"""The two jobs that carry the system's trust, run by the i686 controller itself: job 2 stores
the zipped log folder in the bucket, signed with Signature Version 4 and sent over verified
HTTPS, and job 1 starts an updater only when it is signed with the controller's own
certificate. The controller is signed at test time. One copy uploads, refuses an update and is
then told to exit; a second copy takes an update and ends for it."""

import io
import shutil
import zipfile
from types import SimpleNamespace

import pytest

import pkwine
import signing
import upload_fixtures
from conftest import CONTROLLER_32, START_TIMEOUT
from pkwine import SETTINGS_KEY, wait_for_log
from test_deliverables32 import wait_until
from test_log_upload import (KEY, SEE_DEBUG_OUTPUT, assert_cleaned_up, assert_signed_request,
                             logged_key, outcome)
from test_update import SIGNER_NAME, queue_update, refused_line, wait_deleted, wait_for_marker

TODAY = b"patient queue opened\r\n" * 500
# Wine keeps the upload's TLS connection in a pool, and a thread of Wine's closes it once the
# keep-alive time (30 s) has passed.
POOL_CLOSE_TIMEOUT = 120


def start_controller(wine, exe, output, extra_env=None):
    running = pkwine.Controller(wine, output, extra_env, exe=exe, loader=pkwine.WINE32)
    try:
        running.wait_window(START_TIMEOUT)
        pkwine.wait_for_log(wine, lambda line: line.message == pkwine.FIRST_PASS_DONE_LINE,
                            timeout=START_TIMEOUT)
    except BaseException:
        running.end()
        raise
    return running


@pytest.fixture(scope="module")
def signed(wine, tmp_path_factory):
    """The i686 controller signed with a code-signing certificate made for the run, and an
    updater signed with that certificate and one signed with another."""
    keys = tmp_path_factory.mktemp("signers")
    own = signing.make_signer(keys, "own", SIGNER_NAME)
    other = signing.make_signer(keys, "other", "another maker")
    folder = wine.drive_c / "pktest-signed"
    shutil.rmtree(folder, ignore_errors=True)
    updaters = tmp_path_factory.mktemp("updaters")
    return SimpleNamespace(
        controller=signing.sign(own, CONTROLLER_32, folder / "pkcontroller.exe"),
        own=signing.sign(own, pkwine.PKMARKER_EXE, updaters / "own.exe").read_bytes(),
        other=signing.sign(other, pkwine.PKMARKER_EXE, updaters / "other.exe").read_bytes())


@pytest.fixture(scope="module")
def controller(wine, signed, s3_peer, http_peer, tmp_path_factory):
    """The signed 32-bit controller of a clinic whose installation points the upload at the
    local S3 peer, after its first pass. Both peers' test CAs are trusted before it starts: a
    process reads the trusted roots once."""
    wine.reset()
    (wine.pravik / "bin").mkdir(parents=True)
    upload_fixtures.install(wine, s3_peer.endpoint)
    wine.reg_add(SETTINGS_KEY, "hospitalid", "REG_SZ", "H-1")
    wine.reg_add(SETTINGS_KEY, "chartcode", "REG_DWORD", 42)
    output = tmp_path_factory.mktemp("controller32") / "controller.out"
    running = start_controller(wine, signed.controller, output, SEE_DEBUG_OUTPUT)
    yield running
    running.end()
    upload_fixtures.uninstall(wine)


def test_log_upload_stores_the_zipped_log_folder_signed_and_leaves_nothing(wine, controller,
                                                                          s3_peer):
    reception = wine.pravik / "log" / "reception"
    reception.mkdir(parents=True)
    (reception / "today.txt").write_bytes(TODAY)
    s3_peer.reset()

    assert wine.send("user", "1401") == 0
    assert "Done!" in outcome(controller, timeout=START_TIMEOUT).splitlines()
    key = logged_key(wine)
    assert KEY.fullmatch(key), key
    (request,) = s3_peer.wait_requests(1)
    assert_signed_request(request, key)
    assert s3_peer.stored_keys() == [key]

    stored = s3_peer.stored_object(key)
    assert request.body_length == len(stored)
    archive = zipfile.ZipFile(io.BytesIO(stored))
    names = archive.namelist()
    assert names[0] == "bulogzip\\"
    assert archive.read("bulogzip\\reception\\today.txt") == TODAY
    logs = [n for n in names if n.startswith("bulogzip\\conlog\\Log_")]
    assert logs and b"[OnExcuteV30]Start Log Upload[H-1][42]" in archive.read(logs[0])

    assert wait_until(lambda: not (wine.pravik / "bulogzip.zip").exists(), 60), \
        "the archive was not deleted"
    assert_cleaned_up(wine)
    debug = [text for _, text in pkwine.debug_output(controller.output())]
    assert debug[-4:] == ["ap-northeast-2", key, "C:\\pravik\\bulogzip.zip", "upload done"]
    assert controller.running()


def test_update_signed_with_another_certificate_is_refused_and_deleted(wine, controller, signed,
                                                                      http_peer):
    http_peer.reset()
    http_peer.serve("/v3/Other.exe", signed.other)
    before = len(pkwine.read_log(wine))

    queue_update(wine, http_peer.url("/v3/Other.exe", https=True))
    lines = wait_for_log(wine, lambda line: line.level == "ERR", timeout=START_TIMEOUT)[before:]
    assert [line.message for line in lines if line.level == "ERR"] == [
        refused_line(r"C:\pravik\Other.exe", "signed by another certificate than the controller")]
    assert [(r.path, r.user_agent) for r in http_peer.taken()] == [("/v3/Other.exe", "pkupdate")]
    wait_deleted(wine.pravik, "Other.exe", timeout=60)
    assert controller.running() and wine.window_present()


def test_controller_outlives_the_upload_and_ends_on_the_exit_command(wine, controller, s3_peer):
    s3_peer.wait_closed_connections(1, timeout=POOL_CLOSE_TIMEOUT)
    assert wine.pksend("wow64")[1] == ["wow64", "1"]
    assert controller.stop(timeout=START_TIMEOUT) == 0


def test_update_signed_with_the_controllers_own_certificate_starts_and_ends_the_controller(
        wine, signed, http_peer, tmp_path):
    assert not wine.window_present(), "the first controller still runs"
    wine.reset()
    http_peer.reset()
    http_peer.serve("/v3/Setup.exe", signed.own)
    controller = start_controller(wine, signed.controller, tmp_path / "controller.out")
    try:
        queue_update(wine, http_peer.url("/v3/Setup.exe", https=True))
        assert controller.wait(START_TIMEOUT) == 0
    finally:
        controller.end()
    lines = [line.message for line in pkwine.read_log(wine)]
    started = r"[PKCreateProcess]Createprocess Success[C:\pravik\Setup.exe]"
    assert started in lines and "[_ThreadProc]Exit Controller Process" in lines
    assert lines.index(started) < lines.index("[_ThreadProc]Exit Controller Process")
    report = wait_for_marker(wine.pravik / "Setup.exe.ran", timeout=60)
    assert 'command="C:\\pravik\\Setup.exe"' in report
