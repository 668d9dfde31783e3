"""The zip writer, read back with Python's zipfile: entry names, order, dates, attributes and
contents as the log upload's archive must have them."""

import os
import random
import stat
import time
import zipfile

import pytest

import pkwine

PKZIP_EXE = pkwine.TEST_BIN / "pkzip.exe"
DIRECTORY = 0x10
READONLY = 0x01


def zip_folder(wine, folder, *hold):
    args = [PKZIP_EXE]
    for path in hold:
        args += ["--hold", path]
    result = wine.run(args + [folder])
    assert result.returncode == 0, result.stderr
    return result.stdout.decode().strip()


def windows_name(entry):
    """Names are stored in code page 949 bytes without the UTF-8 flag; zipfile reads cp437."""
    return entry.filename.encode("cp437").decode("cp949")


@pytest.fixture
def tree(wine):
    """C:\\pravik\\bulogzip as the upload copies it, with the kinds of items that matter."""
    root = wine.pravik / "bulogzip"
    (root / "conlog").mkdir(parents=True)
    (root / "empty").mkdir()
    (root / "logs.old" / "deep").mkdir(parents=True)
    (root / ".git" / "objects").mkdir(parents=True)
    random.seed(6)
    files = {
        "conlog/Log_05.log": b"[2026/12/05 09:00:00.000][PKCOINF1][1][2] execute new!!\r\r\n" * 300,
        "conlog/Log_06.log": b"",
        "logs.old/deep/a.b.c.txt": b"dots inside a name stay",
        "big.bin": bytes(random.getrandbits(8) for _ in range(300_000)),
        "접수.log": "접수 기록".encode("cp949"),
        ".profile": b"left out",
        ".git/objects/x": b"left out with its folder",
        "logs.old/.hidden": b"left out at every depth",
    }
    for name, data in files.items():
        (root / name).write_bytes(data)
    stamp = time.mktime((2024, 3, 9, 14, 25, 36, 0, 0, -1))
    os.utime(root / "conlog" / "Log_05.log", (stamp, stamp))
    (root / "big.bin").chmod(stat.S_IRUSR)
    return root, files


def test_archive_holds_the_folder_as_the_upload_needs_it(wine, tree):
    root, files = tree
    (wine.pravik / "bulogzip.zip").write_bytes(b"an older archive, to be replaced")
    assert zip_folder(wine, r"C:\pravik\bulogzip") == "TRUE"

    archive = zipfile.ZipFile(wine.pravik / "bulogzip.zip")
    assert archive.testzip() is None
    entries = archive.infolist()
    names = [windows_name(e) for e in entries]
    assert names[0] == "bulogzip\\"
    expected = {"bulogzip\\", "bulogzip\\conlog\\", "bulogzip\\empty\\", "bulogzip\\logs.old\\",
                "bulogzip\\logs.old\\deep\\", "bulogzip\\conlog\\Log_05.log",
                "bulogzip\\conlog\\Log_06.log", "bulogzip\\logs.old\\deep\\a.b.c.txt",
                "bulogzip\\big.bin", "bulogzip\\접수.log"}
    assert set(names) == expected and len(names) == len(expected)

    # Depth first: every folder's entry before anything inside it, its contents right after.
    for i, name in enumerate(names):
        folder = name.rstrip("\\").rpartition("\\")[0] + "\\"
        if folder != "\\":
            assert folder in names[:i], name
            assert all(n.startswith(folder) for n in names[names.index(folder):i]), name

    for entry, name in zip(entries, names):
        assert entry.compress_type == zipfile.ZIP_DEFLATED, name
        assert entry.comment == b"" and entry.extra == b"", name
        if name.endswith("\\"):
            assert entry.file_size == 0 and entry.external_attr & DIRECTORY, name
        else:
            relative = name[len("bulogzip\\"):].replace("\\", "/")
            assert archive.read(entry) == files[relative], name
            assert not entry.external_attr & DIRECTORY, name
    by_name = dict(zip(names, entries))
    assert by_name["bulogzip\\big.bin"].external_attr & READONLY
    assert not by_name["bulogzip\\conlog\\Log_05.log"].external_attr & READONLY
    # The local last-write time, to the DOS date's two seconds.
    assert by_name["bulogzip\\conlog\\Log_05.log"].date_time == (2024, 3, 9, 14, 25, 36)
    assert archive.comment == b""


def test_file_held_by_another_program_is_left_out(wine, tree):
    root, files = tree
    held = r"C:\pravik\bulogzip\conlog\Log_05.log"
    assert zip_folder(wine, r"C:\pravik\bulogzip", held) == "TRUE"
    archive = zipfile.ZipFile(wine.pravik / "bulogzip.zip")
    names = [windows_name(e) for e in archive.infolist()]
    assert "bulogzip\\conlog\\Log_05.log" not in names
    assert "bulogzip\\conlog\\Log_06.log" in names
    assert archive.read("bulogzip\\big.bin") == files["big.bin"]


def test_dotted_folder_names_the_archive_by_its_stem(wine):
    folder = wine.pravik / "logs.old"
    folder.mkdir(parents=True)
    (folder / "a.txt").write_bytes(b"a")
    assert zip_folder(wine, r"C:\pravik\logs.old") == "TRUE"
    archive = zipfile.ZipFile(wine.pravik / "logs.zip")
    assert archive.namelist() == ["logs.old\\", "logs.old\\a.txt"]


def test_empty_folder_and_unwritable_archive(wine):
    (wine.pravik / "bulogzip").mkdir(parents=True)
    assert zip_folder(wine, r"C:\pravik\bulogzip") == "TRUE"
    assert zipfile.ZipFile(wine.pravik / "bulogzip.zip").namelist() == ["bulogzip\\"]
    # An archive path that cannot be created: no archive, FALSE.
    assert zip_folder(wine, r"C:\pravik\missing\bulogzip") == "FALSE"
    assert not (wine.pravik / "missing").exists()
