"""A secret of the installation settings is stored protected: it reads back as it was written,
and its text is nowhere in the prefix, not in the registry files and not in the log."""

import os
import re
import secrets

import pkwine


def files_under(folder):
    # Links are not followed: the prefix links to / (drive Z:) and to its HOME.
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            if os.path.isfile(path) and not os.path.islink(path):
                yield path


def test_secret_round_trip_and_never_in_the_clear(wine, controller):
    secret = "pk" + secrets.token_hex(12)
    assert wine.run([pkwine.PKINSTALL_EXE, "secret", "WriteKey", secret]).returncode == 0
    assert wine.run([pkwine.PKINSTALL_EXE, "check-secret", "WriteKey", secret]).returncode == 0
    wrong = secret[:-1] + ("0" if secret[-1] != "0" else "1")
    assert wine.run([pkwine.PKINSTALL_EXE, "check-secret", "WriteKey", wrong]).returncode == 1

    _, jobs, _ = pkwine.jobs_queued_by(wine, "copydata", "2", "--text", "up")
    assert jobs == [(2, "up")]
    assert controller.stop() == 0

    wine.kill_server()
    try:
        registry = (wine.path / "system.reg").read_bytes()
        # The server has written the registry out: the value is there, in some form.
        assert re.search(rb"\[Software\\\\pravik_v30\\\\Install\][^\[]*\"WriteKey\"=", registry,
                         re.I), "the registry was not written to system.reg"
        assert pkwine.log_files(wine)

        text = secret.encode("ascii")
        forms = [text, text.hex().encode(), secret.encode("utf-16-le"),
                 text.hex().encode("utf-16-le")]
        # Case-insensitive, so upper-case hex counts too.
        clear = re.compile(b"|".join(re.escape(form) for form in forms), re.I)
        found = [path for path in files_under(wine.root) if clear.search(open(path, "rb").read())]
        assert found == []
    finally:
        wine.start_server()
