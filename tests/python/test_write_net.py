# rivlok.write_net: the converter's bytes from the nodes and values get_data
# gives, written under the rules for the user's files.
import errno
import math
import os
import pathlib
import signal
import stat
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import rivlok
from conftest import FIXTURES, make_random_file


def converted(programs: pathlib.Path, source: pathlib.Path, type_name: str, timestep: str,
              target: pathlib.Path, numtarget=None) -> bytes:
    extra = [] if numtarget is None else [str(numtarget)]
    subprocess.run([programs / "rivlok", source, type_name, timestep, target] + extra,
                   stdin=subprocess.DEVNULL, capture_output=True, check=True)
    return target.read_bytes()


def written_again(source_path: pathlib.Path, type_name: str, timestep: str, target: pathlib.Path,
                  numtarget=6) -> bytes:
    with rivlok.TransientFile(source_path) as source:
        nodes, values = source.get_data(type_name, timestep)
    rivlok.write_net(target, type_name, nodes, values, numtarget=numtarget)
    return target.read_bytes()


def steps_with_types(path: pathlib.Path):
    with rivlok.TransientFile(path) as source:
        for step in source.steps:
            if step.timestep is None:
                continue
            for type_name in step.types:
                if "\n" not in type_name:
                    yield step, type_name


def compare_all(programs, path: pathlib.Path, work: pathlib.Path, numtargets=(None,)) -> set:
    kinds = set()
    for step, type_name in steps_with_types(path):
        for numtarget in numtargets:
            expected = converted(programs, path, type_name, step.timestep, work / "c.net", numtarget)
            (work / "p.net").unlink(missing_ok=True)
            got = written_again(path, type_name, step.timestep, work / "p.net",
                                6 if numtarget is None else numtarget)
            assert got == expected, (path.name, step.ordinal, type_name, numtarget)
            kinds.add((step.kind, type_name))
    return kinds


def test_sample_bytes_equal_the_converters(programs, tmp_path):
    kinds = compare_all(programs, FIXTURES[0], tmp_path, numtargets=(None, 0, 3, 9, -8))
    assert len({type_name for _, type_name in kinds}) >= 2


@pytest.mark.parametrize("path", FIXTURES[1:], ids=lambda p: p.name)
def test_fixture_bytes_equal_the_converters(programs, path, tmp_path):
    compare_all(programs, path, tmp_path)


def test_random_files_zeit_and_datum(programs, tmp_path):
    kinds = set()
    for seed in range(30):
        path = tmp_path / f"r{seed}.tra"
        make_random_file(path, seed)
        kinds |= {kind for kind, _ in compare_all(programs, path, tmp_path)}
    assert kinds == {"ZEIT", "DATUM"}


@pytest.mark.parametrize("value, text", [
    (math.nan, b"1.#QNAN0"), (-math.nan, b"-1.#IND00"), (math.inf, b"1.#INF00"),
    (-math.inf, b"-1.#INF00"), (-0.0, b"0.000000"), (1e20, b"1" + b"0" * 20 + b".000000"),
])
def test_values_beyond_the_common_as_the_writer_writes_them(tmp_path, value, text):
    rivlok.write_net(tmp_path / "v.net", "POTE", [7], [value])
    assert (tmp_path / "v.net").read_bytes() == b"POTE\r\n" + text.rjust(14) + b"       7,\r\n"


def test_empty_block_and_node_widths(tmp_path):
    rivlok.write_net(tmp_path / "e.net", "FLUS", [], [])
    assert (tmp_path / "e.net").read_bytes() == b"FLUS\r\n"
    rivlok.write_net(tmp_path / "w.net", b"FLUS", np.array([12], dtype=np.uint8), [1.5], numtarget=-4)
    assert (tmp_path / "w.net").read_bytes() == b"FLUS\r\n      1.500000  12  ,\r\n"


@pytest.mark.parametrize("nodes, values, words", [
    ([1, 2], [1.0], "differ in length"),
    ([0], [1.0], "not positive"),
    ([-3], [1.0], "not positive"),
    ([1.5], [1.0], "integers"),
    (np.array([2**63], dtype=np.uint64), [1.0], "too large"),
    ([[1]], [[1.0]], "one-dimensional"),
])
def test_bad_arguments_are_value_errors(tmp_path, nodes, values, words):
    with pytest.raises(ValueError, match=words):
        rivlok.write_net(tmp_path / "bad.net", "POTE", nodes, values)
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("path, type_name, words", [
    ("", b"POTE", "path is empty"),
    ("x\0.net", b"POTE", "NUL"),
    ("x.net", b"PO\0TE", "type holds a NUL"),
])
def test_empty_path_and_nul_characters_are_value_errors(tmp_path, monkeypatch, path, type_name, words):
    # Past the package's own checks: the module's.
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError, match=words):
        rivlok._write_net(os.fsencode(path), type_name, np.array([1], dtype=np.int64),
                          np.array([2.0]), 6, False)
    with pytest.raises(ValueError):
        rivlok.write_net(path, type_name, [1], [2.0])
    assert list(tmp_path.iterdir()) == []


def test_existing_file_only_with_force_keeping_permissions(tmp_path):
    target = tmp_path / "old.net"
    target.write_bytes(b"older")
    target.chmod(0o640)
    with pytest.raises(FileExistsError) as raised:
        rivlok.write_net(target, "POTE", [1], [2.0])
    assert raised.value.errno == errno.EEXIST and raised.value.filename == str(target)
    assert target.read_bytes() == b"older"
    rivlok.write_net(target, "POTE", [1], [2.0], force=True)
    assert target.read_bytes() == b"POTE\r\n      2.000000       1,\r\n"
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    assert sorted(p.name for p in tmp_path.iterdir()) == ["old.net"]


def test_links_folders_and_devices_are_refused(tmp_path):
    (tmp_path / "kept.net").write_bytes(b"kept")
    (tmp_path / "link.net").symlink_to("kept.net")
    (tmp_path / "folder").mkdir()
    for force in (False, True):
        with pytest.raises(OSError) as raised:
            rivlok.write_net(tmp_path / "link.net", "POTE", [1], [2.0], force=force)
        assert raised.value.errno == errno.EINVAL and "link.net" in raised.value.filename
        with pytest.raises(IsADirectoryError):
            rivlok.write_net(tmp_path / "folder", "POTE", [1], [2.0], force=force)
        with pytest.raises(OSError) as raised:
            rivlok.write_net("/dev/null", "POTE", [1], [2.0], force=force)
        assert raised.value.errno == errno.EINVAL
    assert (tmp_path / "link.net").is_symlink() and (tmp_path / "kept.net").read_bytes() == b"kept"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["folder", "kept.net", "link.net"]


def test_missing_folder_and_full_device_say_why(tmp_path):
    with pytest.raises(FileNotFoundError) as raised:
        rivlok.write_net(tmp_path / "none" / "x.net", "POTE", [1], [2.0])
    assert raised.value.filename == str(tmp_path / "none" / "x.net")
    if os.geteuid() != 0:
        locked = tmp_path / "locked"
        locked.mkdir(mode=0o500)
        with pytest.raises(PermissionError):
            rivlok.write_net(locked / "x.net", "POTE", [1], [2.0])


def test_path_through_a_file_says_why(tmp_path):
    (tmp_path / "file").write_bytes(b"kept")
    for force in (False, True):
        with pytest.raises(NotADirectoryError) as raised:
            rivlok.write_net(tmp_path / "file" / "x.net", "POTE", [1], [2.0], force=force)
        assert raised.value.filename == str(tmp_path / "file" / "x.net")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["file"]
    assert (tmp_path / "file").read_bytes() == b"kept"


def test_ctrl_c_stops_the_writing_and_leaves_nothing(tmp_path):
    # The signal comes once the file being written exists (so within the
    # records, not after them); the writing stops and no file is left.
    count = 3_000_000
    nodes = np.arange(1, count + 1, dtype=np.int64)
    values = np.linspace(-1e5, 1e5, count)

    def interrupt_when_writing() -> None:
        while not any(p.name.startswith(".rivlok-") for p in tmp_path.iterdir()):
            time.sleep(0.001)
        os.kill(os.getpid(), signal.SIGALRM)

    previous = signal.signal(signal.SIGALRM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt))
    try:
        interrupter = threading.Thread(target=interrupt_when_writing)
        interrupter.start()
        with pytest.raises(KeyboardInterrupt):
            rivlok.write_net(tmp_path / "big.net", "POTE", nodes, values)
        interrupter.join()
    finally:
        signal.signal(signal.SIGALRM, previous)
    assert list(tmp_path.iterdir()) == []


def test_ctrl_c_stays_pythons_after_a_write(tmp_path):
    script = f"""
import os, signal, sys, rivlok
rivlok.write_net({str(tmp_path / "a.net")!r}, "POTE", [1], [2.0])
try:
    os.kill(os.getpid(), signal.SIGINT)
    for _ in range(1000):
        pass
except KeyboardInterrupt:
    print("interrupted")
"""
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert (run.returncode, run.stdout) == (0, "interrupted\n")
