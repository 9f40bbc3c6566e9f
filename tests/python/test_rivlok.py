# The rivlok module against the converter and the number rules: every step
# and type of the end-to-end fixtures and of random files, the series against
# the single steps, rivlok-series against the module, and the errors.
import errno
import math
import os
import pathlib
import shutil
import signal
import io
import subprocess
import sys
import threading
import time
from decimal import Decimal

import numpy as np
import pytest

import rivlok
from conftest import FIXTURES, make_random_file


def written(value: float) -> str:
    """A value rounded as the net file writes it, as its text: 17 significant
    digits (the most a double's text needs) to six decimals."""
    if math.isinf(value):
        return "-1.#INF00" if value < 0 else "1.#INF00"
    return f"{Decimal(f'{value:.16e}'):.6f}"


def net_text(nodes: np.ndarray, values: np.ndarray, type_name: str) -> bytes:
    """The net file as rivlok writes it, from values rounded as it writes them."""
    lines = [type_name]
    for node, value in zip(nodes.tolist(), values.tolist()):
        text = written(value)
        lines.append(f"{text:>14}  {node:>6},")
    return ("\r\n".join(lines) + "\r\n").encode()


def converted(programs: pathlib.Path, source: pathlib.Path, type_name: str, timestep: str,
              work: pathlib.Path) -> subprocess.CompletedProcess:
    target = work / "out.net"
    if target.exists():
        target.unlink()
    run = subprocess.run([programs / "rivlok", source, type_name, timestep, target],
                         stdin=subprocess.DEVNULL, capture_output=True, check=False)
    run.target = target.read_bytes() if target.exists() else None
    return run


def every_step_and_type(path: pathlib.Path):
    with rivlok.TransientFile(path) as source:
        for step in source.steps:
            for type_name in step.types:
                yield step, type_name


@pytest.fixture(scope="module")
def random_files(tmp_path_factory) -> list:
    folder = tmp_path_factory.mktemp("random")
    files = []
    for seed in range(40):
        path = folder / f"r{seed}.tra"
        files.append((path, make_random_file(path, seed)))
    return files


@pytest.mark.parametrize("path", FIXTURES, ids=lambda p: p.name)
def test_rounded_values_are_the_converters_bytes(programs, path, tmp_path):
    checked = 0
    for step, type_name in every_step_and_type(path):
        if step.timestep is None or "\n" in type_name:
            continue
        with rivlok.TransientFile(path) as source:
            nodes, values = source.get_data(type_name, step.timestep, rounded=True)
        run = converted(programs, path, type_name, step.timestep, tmp_path)
        assert run.target == net_text(nodes, values, type_name), (step, type_name)
        checked += 1
    assert checked > 0


def test_random_files_values_and_bytes(programs, random_files, tmp_path):
    for path, blocks in random_files:
        with rivlok.TransientFile(path) as source:
            steps = {s.ordinal: s for s in source.steps}
            for (ordinal, type_name), records in blocks.items():
                nodes, values = source.get_data(type_name, step=ordinal)
                # The values are Python's float() of the field texts.
                assert nodes.tolist() == [node for node, _ in records], (path, ordinal, type_name)
                assert values.tolist() == [float(text) for _, text in records], (path, ordinal)
                assert nodes.dtype == np.int64 and values.dtype == np.float64
                if steps[ordinal].timestep is not None:
                    same, rounded = source.get_data(type_name, steps[ordinal].timestep, rounded=True)
                    run = converted(programs, path, type_name, steps[ordinal].timestep, tmp_path)
                    assert run.target == net_text(same, rounded, type_name), (path, ordinal)


@pytest.mark.parametrize("path", FIXTURES, ids=lambda p: p.name)
def test_series_and_iteration_are_the_single_steps(path):
    with rivlok.TransientFile(path) as source:
        for type_name in source.types:
            single = {}
            for step in source.steps:
                try:
                    single[step.ordinal] = source.get_data(type_name, step=step.ordinal)
                except rivlok.NotFound:
                    pass
            iterated = list(source.iter_steps(type_name))
            assert [s.ordinal for s, _, _ in iterated] == sorted(single)
            for step, nodes, values in iterated:
                assert nodes.tolist() == single[step.ordinal][0].tolist()
                np.testing.assert_array_equal(values, single[step.ordinal][1])
            all_nodes = sorted({n for nodes, _ in single.values() for n in nodes.tolist()})
            wanted = all_nodes[:3] + [987654]
            refs, table = source.get_series(type_name, wanted)
            assert [s.ordinal for s in refs] == sorted(single)
            assert table.shape == (len(refs), len(wanted))
            for row, ref in zip(table, refs):
                nodes, values = single[ref.ordinal]
                for column, node in enumerate(wanted):
                    hits = np.flatnonzero(nodes == node)
                    expected = values[hits[0]] if hits.size else np.nan
                    np.testing.assert_array_equal(row[column], expected)
            if len(all_nodes) > 1:  # the lowest and the highest node asked for
                ends = [all_nodes[-1], all_nodes[0]]
                _, table_ends = source.get_series(type_name, ends)
                for row, ref in zip(table_ends, refs):
                    nodes, values = single[ref.ordinal]
                    for column, node in enumerate(ends):
                        hits = np.flatnonzero(nodes == node)
                        np.testing.assert_array_equal(row[column], values[hits[0]] if hits.size else np.nan)
            if refs:
                first = refs[0].ordinal
                chosen, part = source.get_series(type_name, wanted, steps=[first])
                assert [s.ordinal for s in chosen] == [first]
                np.testing.assert_array_equal(part[0], table[0])


def test_series_program_writes_the_modules_values(programs, random_files):
    for path, _ in random_files[:10]:
        with rivlok.TransientFile(path) as source:
            for type_name in source.types:
                refs, _ = source.get_series(type_name, [1])
                rows = {s.ordinal: s for s in refs}
                nodes = sorted({n for _, ns, _ in source.iter_steps(type_name) for n in ns.tolist()})[:4]
                if not nodes:
                    continue
                run = subprocess.run([programs / "rivlok-series", path, type_name] + [str(n) for n in nodes],
                                     capture_output=True, check=False)
                lines = run.stdout.decode().splitlines()
                assert lines[0] == "step,kind,label,time," + ",".join(map(str, nodes))
                for line in lines[1:]:
                    fields = line.split(",")
                    ordinal = int(fields[0])
                    assert fields[1] == rows[ordinal].kind
                    got, rounded = source.get_data(type_name, step=ordinal, rounded=True)
                    for node, cell in zip(nodes, fields[-len(nodes):]):
                        hits = np.flatnonzero(got == node)
                        assert cell == ("" if not hits.size else written(rounded[hits[0]])), (path, line)
                assert len(lines) - 1 == len(refs)


def test_steps_as_rivlok_info_lists_them(programs):
    path = pathlib.Path(FIXTURES[0]).parent.parent / "tests" / "e2e" / "data" / "tools.tra"
    with rivlok.TransientFile(path) as source:
        steps = source.steps
        assert source.node_width == 6
    import json

    listing = json.loads(subprocess.run([programs / "rivlok-info", "--json", path], capture_output=True,
                                        check=True).stdout)
    assert [s.ordinal for s in steps] == [s["step"] for s in listing["steps"]]
    assert [s.kind for s in steps] == [s["keyword"] for s in listing["steps"]]
    assert [s.line for s in steps] == [s["line"] for s in listing["steps"]]
    assert [s.time for s in steps] == [s["time"] for s in listing["steps"]]
    shadowed = [s for s in steps if s.shadowed_by is not None]
    assert shadowed and all(s.timestep is None for s in shadowed)


def test_labels_read_the_same_in_every_output(programs, tmp_path):
    # Labels in code page 1252 and in UTF-8, with controls: Python, both JSON
    # documents and the CSV give the same characters; a frame writes them.
    import json

    path = pathlib.Path(FIXTURES[0]).parent.parent / "tests" / "e2e" / "data" / "text_rule.tra"
    with rivlok.TransientFile(path) as source:
        labels = [s.label for s in source.steps]
        frame = source.get_series("POTE", [1, 2], as_frame=True)
    assert labels == ["März € \x81", "Grün \u202e", "1e999", "-0.0"]
    info = json.loads(subprocess.run([programs / "rivlok-info", "--json", path], capture_output=True,
                                     check=True).stdout)
    series = json.loads(subprocess.run([programs / "rivlok-series", "--json", path, "POTE", "1", "2"],
                                       capture_output=True, check=True).stdout)
    assert [s["label"] for s in info["steps"]] == labels
    assert [s["label"] for s in series["steps"]] == labels
    assert [s["time_text"] for s in series["steps"][2:]] == ["1e999", "-0"]
    assert series["steps"][0]["values_text"] == [None, "1.#INF00"]
    frame.to_csv(tmp_path / "labels.csv")
    import pandas as pd

    csv = pd.read_csv(io.BytesIO(subprocess.run([programs / "rivlok-series", path, "POTE", "1", "2"],
                                                capture_output=True, check=True).stdout))
    assert list(csv["label"])[2:] == ["1e999", "-0.0"]
    assert list(csv["label"])[0] == "März € \\u0081"  # CSV has no escapes: the control's is kept
    assert csv["2"].tolist()[:2] == [float("inf"), float("-inf")]
    assert csv["time"].tolist()[2] == float("inf")


NOT_FOUND_CASES = [
    ("POTE", "13"),
    ("POTE", "abc"),
    ("XXXX", "12.5"),
    ("TEMP", "01.01.2000"),
]


@pytest.mark.parametrize("type_name,timestep", NOT_FOUND_CASES)
def test_not_found_says_what_rivlok_says(programs, tmp_path, type_name, timestep):
    sample = FIXTURES[0]
    with rivlok.TransientFile(sample) as source:
        with pytest.raises(rivlok.NotFound) as caught:
            source.get_data(type_name, timestep)
    assert isinstance(caught.value, LookupError)
    run = converted(programs, sample, type_name, timestep, tmp_path)
    assert run.returncode == 1
    assert run.stdout.decode() == "\n" + str(caught.value) + "\n"


# NotFound's words where rivlok has none: a type that no step holds, a step
# beyond any file's; bytes that are not UTF-8 escaped, never an empty message.
NOT_FOUND_MESSAGES = [
    (lambda f: f.get_series("XXXX", [1]), "Unable to find data type <XXXX> in any time step?!"),
    (lambda f: f.get_series("FLUS", [1], steps=[3]),
     "Unable to find data type <FLUS> in the time steps asked for?!"),
    (lambda f: next(f.iter_steps("XXXX")), "Unable to find data type <XXXX> in any time step?!"),
    (lambda f: f.get_data(b"PO\xff", "12.5"), "Unable to find data type <PO\\xff> in time step <12.5>?!"),
    (lambda f: f.get_data("POTE", b"1\xff"), "Unable to find time step <1\\xff>?!"),
    (lambda f: f.get_data("POTE", step=10**30), f"Unable to find time step number <{10**30}>?!"),
    (lambda f: f.get_series("POTE", [1], steps=[10**30]),
     "Unable to find data type <POTE> in the time steps asked for?!"),
]


@pytest.mark.parametrize("call,message", NOT_FOUND_MESSAGES)
def test_not_found_messages(call, message):
    with rivlok.TransientFile(FIXTURES[0]) as source:
        with pytest.raises(rivlok.NotFound) as caught:
            call(source)
    assert str(caught.value) == message


def test_numbers_as_timestep_are_their_repr():
    with rivlok.TransientFile(FIXTURES[0]) as source:
        by_text = source.get_data("POTE", "12.5")
        for number in (12.5, np.float64(12.5), "1.25D1"):
            got = source.get_data("POTE", number)
            assert got[0].tolist() == by_text[0].tolist() and got[1].tolist() == by_text[1].tolist()
        assert source.get_data("POTE", 0)[1].tolist() == source.get_data("POTE", step=1)[1].tolist()


def test_open_errors(tmp_path):
    with pytest.raises(FileNotFoundError) as missing:
        rivlok.TransientFile(tmp_path / "missing.tra")
    assert missing.value.filename == str(tmp_path / "missing.tra")
    with pytest.raises(IsADirectoryError):
        rivlok.TransientFile(tmp_path)
    if os.geteuid() != 0:
        locked = tmp_path / "locked.tra"
        locked.write_text("x")
        locked.chmod(0)
        with pytest.raises(PermissionError):
            rivlok.TransientFile(locked)
    with pytest.raises(TypeError):
        rivlok.TransientFile(42)


def run_python(code: str, timeout: float = 60, **options) -> subprocess.CompletedProcess:
    """Runs code in a Python of its own (a call that may hang or crash stays
    there); a run that has not ended by the timeout fails the test."""
    try:
        return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                              timeout=timeout, check=False, **options)
    except subprocess.TimeoutExpired:
        pytest.fail(f"still running after {timeout} s")


def fifo_source(tmp_path: pathlib.Path) -> tuple:
    path = tmp_path / "fifo"
    os.mkfifo(path)

    def write():  # a writer, so that a reader that waits for one is let in
        try:
            with open(path, "wb") as fifo:
                fifo.write(FIXTURES[0].read_bytes())
        except BrokenPipeError:
            pass

    threading.Thread(target=write, daemon=True).start()
    return str(path), ()


def pipe_source(tmp_path: pathlib.Path) -> tuple:
    reading, writing = os.pipe()
    os.write(writing, FIXTURES[0].read_bytes())
    os.close(writing)
    return f"/proc/self/fd/{reading}", (reading,)


# Every call reads the file anew from its start: what can be read once only
# is refused at the open, before a byte of it is read.
@pytest.mark.parametrize("make", [fifo_source, pipe_source, lambda _: ("/dev/zero", ())],
                         ids=["fifo", "pipe", "device"])
def test_open_refuses_what_is_not_a_regular_file(tmp_path, make):
    path, descriptors = make(tmp_path)
    run = run_python(f"""
import rivlok
try:
    rivlok.TransientFile({path!r})
except OSError as error:
    print(error.errno, error.strerror, error.filename, sep="|")
""", pass_fds=descriptors)
    for descriptor in descriptors:
        os.close(descriptor)
    assert run.stdout == f"{errno.EINVAL}|not a regular file|{path}\n", run.stderr


SANITIZED = "asan" in os.environ.get("LD_PRELOAD", "")  # needs /proc, cannot bear RLIMIT_AS


@pytest.mark.skipif(SANITIZED, reason="the sanitizers' runtime reads /proc")
def test_reading_without_proc():
    # A system without /proc (a container, a chroot): the file is read all the same.
    probe = subprocess.run(["unshare", "--mount", "--map-root-user", "true"], capture_output=True,
                           check=False) if shutil.which("unshare") else None
    if probe is None or probe.returncode != 0:
        pytest.skip("no mount namespace to hide /proc in")
    code = f"""
import rivlok
with rivlok.TransientFile({str(FIXTURES[0])!r}) as source:
    print(source.get_data("POTE", "12.5")[0].tolist(), len(source.steps))
"""
    run = subprocess.run(["unshare", "--mount", "--map-root-user", "sh", "-c",
                          'mount -t tmpfs none /proc && exec "$0" -c "$1"', sys.executable, code],
                         capture_output=True, text=True, timeout=60, check=False)
    assert run.stdout == "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12] 3\n", run.stderr


@pytest.fixture(scope="module")
def many_steps(tmp_path_factory) -> pathlib.Path:
    path = tmp_path_factory.mktemp("many") / "many.tra"
    with open(path, "w") as out:
        out.write("\n" * 6 + "NUM 6\n" + "".join(f"ZEIT\n{i}.5\nPOTE\n     1       1.0\n"
                                                  for i in range(1_000_000)))
    return path


# Out of memory (the address space limited to 100 MiB more than the
# interpreter holds when the call starts): MemoryError, and the interpreter
# goes on.
@pytest.mark.skipif(SANITIZED, reason="the sanitizers' runtime cannot bear RLIMIT_AS")
# 50,000 small blocks kept from iter_steps fit: each array holds its bytes,
# not a mapping of 1 MiB.
@pytest.mark.parametrize("call,said", [
    ("source.steps", "MemoryError"),
    ("source.get_series('POTE', list(range(1, 2000)))", "MemoryError"),
    ("list(source.iter_steps('POTE'))", "MemoryError"),
    ("print(len(list(itertools.islice(source.iter_steps('POTE'), 50_000))))", "50000"),
])
def test_out_of_memory_is_memory_error(many_steps, call, said):
    run = run_python(f"""
import itertools, resource, rivlok
source = rivlok.TransientFile({str(many_steps)!r})
pages = int(open("/proc/self/statm").read().split()[0])
limit = pages * resource.getpagesize() + 100 * 2**20
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    {call}
except MemoryError:
    print("MemoryError")
print("goes on")
""", timeout=300)
    assert run.stdout == f"{said}\ngoes on\n", run.stderr
    assert run.returncode == 0


ARGUMENT_CASES = [
    (lambda f: f.get_data(b"POTE"[0], "12.5"), TypeError),
    (lambda f: f.get_data("POTE"), TypeError),
    (lambda f: f.get_data("POTE", "12.5", step=1), TypeError),
    (lambda f: f.get_data("POTE", True), TypeError),
    (lambda f: f.get_data("POTE", None, step=0), ValueError),
    (lambda f: f.get_data("POTE", None, step=1.0), TypeError),
    (lambda f: f.get_data("PO\0TE", "12.5"), ValueError),
    (lambda f: f.get_series("POTE", []), ValueError),
    (lambda f: f.get_series("POTE", [1.5]), TypeError),
    (lambda f: f.get_series("POTE", [1], steps=[]), ValueError),
    (lambda f: f.get_series("POTE", [1], steps=[0]), ValueError),
    (lambda f: f.get_data("POTE", None, step=99), rivlok.NotFound),
]


@pytest.mark.parametrize("call,error", ARGUMENT_CASES)
def test_argument_errors(call, error):
    with rivlok.TransientFile(FIXTURES[0]) as source:
        with pytest.raises(error):
            call(source)


# Arguments that would be taken as something else: refused with words of the module's own.
CORNER_CASES = [
    (lambda f: rivlok.TransientFile(str(FIXTURES[0]) + "\0x"), ValueError, "embedded null byte"),
    (lambda f: rivlok.TransientFile(os.fsencode(FIXTURES[0]) + b"\0x"), ValueError, "embedded null byte"),
    (lambda f: f.get_series("POTE", 2**63), OverflowError, "node 9223372036854775808 is beyond"),
    (lambda f: f.get_series("POTE", [1, 2**63]), OverflowError, "node 9223372036854775808 is beyond"),
    (lambda f: f.get_series("POTE", [-2**63 - 1, 1]), OverflowError, "node -9223372036854775809 is beyond"),
]


@pytest.mark.parametrize("call,error,words", CORNER_CASES)
def test_corner_arguments(call, error, words):
    with rivlok.TransientFile(FIXTURES[0]) as source:
        with pytest.raises(error) as caught:
            call(source)
    assert str(caught.value).startswith(words)


def test_types_are_what_a_type_argument_names(tmp_path):
    # Blank lines and comments among the blocks: no types, though they start blocks.
    path = tmp_path / "notes.tra"
    path.write_bytes(b"\n" * 6 + b"NUM 6\nZEIT\n1.0\n# results\nPOTE\n     1       1.0\n\n    \n"
                     b"     2       2.0\n* note\nFLUS\n     3       3.0\nPO\n")
    with rivlok.TransientFile(path) as source:
        assert source.types == ["POTE", "FLUS"]
        assert source.steps[0].types == ["POTE", "FLUS"]


def test_closed_file_refuses_calls():
    source = rivlok.TransientFile(FIXTURES[0])
    with source:
        pass
    assert source.closed
    for call in (lambda: source.get_data("POTE", "12.5"), lambda: source.steps,
                 lambda: next(source.iter_steps("POTE")), lambda: source.get_series("POTE", [1])):
        with pytest.raises(ValueError):
            call()


def test_frames():
    pandas = pytest.importorskip("pandas")
    with rivlok.TransientFile(FIXTURES[0]) as source:
        frame = source.get_data("POTE", "12.5", as_frame=True)
        assert list(frame.columns) == ["node", "value"] and len(frame) == 12
        series = source.get_series("POTE", [1, 5], as_frame=True)
        assert isinstance(series, pandas.DataFrame)
        assert list(series.columns) == ["kind", "label", "time", "date", 1, 5]
        assert series.loc[2, 5] == 99.1


def big_file(path: pathlib.Path, steps: int, records: int) -> None:
    line = "".join(f"{n:6d}{n * 0.5:10.4f}" for n in range(1, 6)) + "\n"
    block = "POTE\n" + line * (records // 5)
    with open(path, "w") as out:
        out.write("\n" * 6 + "NUM 6\n")
        for step in range(steps):
            out.write(f"ZEIT\n{step}.0\n" + block)


@pytest.mark.parametrize("column", [0, 5, 9, 80, 81])
def test_ctrl_z_in_a_long_block_ends_the_content(tmp_path, column):
    # A Ctrl-Z amid a block of many lines, read many at a time (in a node, a
    # value, a line end; CR LF lines): the file reads as the bytes before it.
    line = "".join(f"{n:6d}{n * 0.5:10.4f}" for n in range(1, 6)) + "\r\n"
    text = "\n" * 6 + "NUM 6\nZEIT\n0.0\nPOTE\n" + line * 20000 + "ZEIT\n1.0\nPOTE\n" + line
    at = text.index("POTE") + 6 + 12345 * len(line) + column
    stopped, content = tmp_path / "stopped.tra", tmp_path / "content.tra"
    stopped.write_bytes((text[:at] + "\x1a" + text[at + 1:]).encode())
    content.write_bytes(text[:at].encode())
    with rivlok.TransientFile(stopped) as one, rivlok.TransientFile(content) as other:
        assert len(one.steps) == len(other.steps) == 1
        nodes, values = one.get_data("POTE", step=1)
        same_nodes, same_values = other.get_data("POTE", step=1)
        assert len(nodes) >= 12345 * 5
        assert nodes.tolist() == same_nodes.tolist() and values.tolist() == same_values.tolist()
        steps, heads = one.get_series("POTE", [1, 3, 5])
        same_steps, same_heads = other.get_series("POTE", [1, 3, 5])
        assert [s.label for s in steps] == [s.label for s in same_steps]
        assert heads.tolist() == same_heads.tolist()


def test_ctrl_c_stops_a_long_read(tmp_path):
    # One block of 2,000,000 records: the read is stopped inside it, not after.
    path = tmp_path / "big.tra"
    big_file(path, 1, 2_000_000)
    with rivlok.TransientFile(path) as source:
        started = time.monotonic()
        source.get_data("POTE", step=1)
        whole = time.monotonic() - started
        previous = signal.signal(signal.SIGALRM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt))
        try:
            for call in (lambda: source.get_data("POTE", step=1),
                         lambda: source.get_series("POTE", [1, 2]),
                         lambda: list(source.iter_steps("POTE"))):
                signal.setitimer(signal.ITIMER_REAL, whole / 10)
                started = time.monotonic()
                with pytest.raises(KeyboardInterrupt):
                    call()
                assert time.monotonic() - started < whole * 0.9  # about a quarter of it
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, previous)


# A file of one step header and then one huge hole, read as NUL bytes, in
# which no call finds a record or a step to look for Ctrl-C at. Each is
# stopped all the same, long before its end (the timeout is generous: the
# whole read takes many minutes). (With no step header at all it would be no
# transient file, refused at the open.)
@pytest.mark.parametrize("call", [
    'source.get_data("POTE", "12.5")',
    'source.get_data("POTE", step=1)',
    'source.get_series("POTE", [1])',
    'list(source.iter_steps("POTE"))',
    'source.steps',
])
def test_ctrl_c_stops_a_read_that_finds_nothing(tmp_path, call):
    path = tmp_path / "hole.tra"
    with open(path, "wb") as out:
        out.write(b"\n" * 6 + b"NUM 6\nZEIT\n1.0\n")
        try:
            out.truncate(2**40)
        except OSError:
            pytest.skip("no sparse file of 1 TiB here")
    script = f"""
import os, signal, threading, rivlok
source = rivlok.TransientFile({str(path)!r})
threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()
try:
    {call}
except KeyboardInterrupt:
    print("interrupted")
"""
    run = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
    try:
        out, _ = run.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        run.kill()
        run.communicate()
        pytest.fail("not stopped by SIGINT")
    assert out == "interrupted\n"


def test_other_threads_run_while_reading(tmp_path):
    path = tmp_path / "big.tra"
    big_file(path, 4, 500_000)
    ticks = []
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks.append(1)
            time.sleep(0.001)

    with rivlok.TransientFile(path) as source:
        source.get_data("POTE", step=1)  # the file in the page cache
        thread = threading.Thread(target=count)
        thread.start()
        try:
            started = time.monotonic()
            before = len(ticks)
            while time.monotonic() - started < 0.3:
                source.get_data("POTE", step=4)
            during = len(ticks) - before
        finally:
            stop.set()
            thread.join()
    assert during > 20


def test_passes_side_by_side(tmp_path):
    # Every call reads through a handle of its own: a generator, other calls
    # and other threads do not disturb each other.
    path = tmp_path / "big.tra"
    big_file(path, 3, 200_000)
    with rivlok.TransientFile(path) as source:
        expected = source.get_data("POTE", step=2)
        results = []

        def read():
            results.append(source.get_data("POTE", "1.0"))

        threads = [threading.Thread(target=read) for _ in range(4)]
        for thread in threads:
            thread.start()
        for step, nodes, values in source.iter_steps("POTE"):
            assert source.get_data("POTE", step=step.ordinal)[1].tolist() == values.tolist()
        for thread in threads:
            thread.join()
        assert len(results) == 4
        for nodes, values in results:
            assert nodes.tolist() == expected[0].tolist() and values.tolist() == expected[1].tolist()
