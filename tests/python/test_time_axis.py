# Every step's time and date, and what is no transient result file.
import pickle
import subprocess
import sys

import numpy as np
import pytest

import rivlok
from conftest import FIXTURES

HEADER = "KORVAL\n\n\n\n\n\nNUM 6\n"
NAT = np.datetime64("NaT", "D")


def transient(tmp_path, body: str, name: str = "t.tra"):
    path = tmp_path / name
    path.write_bytes((HEADER + body).encode("latin-1"))
    return path


# DATUM labels and the date each holds: only the first 10 characters, exactly
# DD.MM.YYYY in ASCII digits, a day that exists.
DATE_CASES = [
    ("01.02.2003", "2003-02-01"),
    ("31.12.1999 23:59", "1999-12-31"),  # the rest of the label is not read
    ("29.02.2000", "2000-02-29"),
    ("01.01.0001", "0001-01-01"),
    ("31.12.9999", "9999-12-31"),
    ("29.02.1900", None),  # no leap day in 1900
    ("31.04.2001", None),
    ("00.01.2001", None),
    ("01.13.2001", None),
    ("01.01.0000", None),
    ("1.1.2001", None),
    (" 01.01.2001", None),
    ("01-01-2001", None),
    ("01.01.200", None),
    ("\xb9\xb2.01.2001", None),  # digits of another script
    ("", None),
    ("abc", None),
]


def test_dates_of_datum_labels(tmp_path):
    body = "".join(f"DATUM\n{label}\nPOTE\n     1       1.0\n" for label, _ in DATE_CASES)
    body += "ZEIT\n12.5\nPOTE\n     1       2.0\nZEIT\nnone\n"
    with rivlok.TransientFile(transient(tmp_path, body)) as source:
        expected = [NAT if d is None else np.datetime64(d, "D") for _, d in DATE_CASES] + [NAT, NAT]
        dates = source.dates
        assert dates.dtype == np.dtype("datetime64[D]")
        assert [str(d) for d in dates] == [str(d) for d in expected]
        assert [str(s.date) for s in source.steps] == [str(d) for d in expected]
        times = source.step_times
        assert times.dtype == np.float64 and len(times) == len(expected)
        assert np.isnan(times[:len(DATE_CASES)]).all() and times[-2] == 12.5 and np.isnan(times[-1])
        # A StepRef and a Step carry the date as their last field.
        refs = [ref for ref, _, _ in source.iter_steps("POTE")]
        assert [str(r.date) for r in refs] == [str(d) for d in expected[:-1]]
        ordinal, kind, label, time, date = refs[0]
        assert (ordinal, kind, label, time, str(date)) == (1, "DATUM", "01.02.2003", None, "2003-02-01")
        frame = source.get_series("POTE", [1], as_frame=True)
        assert list(frame.columns[:4]) == ["kind", "label", "time", "date"]
        assert frame["date"].dtype.kind == "M"
        assert str(frame["date"].iloc[0].date()) == "2003-02-01" and frame["date"].isna().iloc[-1]


def test_step_times_and_dates_agree_with_steps():
    for path in FIXTURES:
        if path.suffix != ".tra":
            continue
        with rivlok.TransientFile(path) as source:
            steps = source.steps
            assert len(source.dates) == len(source.step_times) == len(steps)
            for step, time, date in zip(steps, source.step_times, source.dates):
                assert (step.time is None and np.isnan(time)) or step.time == time
                assert str(step.date) == str(date)
            zeit = source.step_times[[s.kind == "ZEIT" for s in steps]]
            np.testing.assert_array_equal(zeit, source.times)


# What holds no time step is no transient result file; a file with steps
# but no blocks is one, and get_data says what rivlok says for it.
@pytest.mark.parametrize("content", [
    b"",
    b"KORVAL\n",
    HEADER.encode(),
    HEADER.encode() + b"POTE\n     1       1.0\n",
    b"DATUM\n01.01.2000\n",  # among the 7 header lines a header is not seen
    b"\0" * 100_000,
    b"some,csv\n1,2\n" * 1000,
], ids=["empty", "one-line", "header-only", "blocks-only", "step-in-header", "nul", "csv"])
def test_not_a_transient_file(tmp_path, content):
    path = tmp_path / "x.tra"
    path.write_bytes(content)
    with pytest.raises(rivlok.NotTransientFile, match="not a transient result file: no time step"):
        rivlok.TransientFile(path)
    assert issubclass(rivlok.NotTransientFile, ValueError)


def test_steps_without_blocks_open(tmp_path):
    path = transient(tmp_path, "ZEIT\n1.0\n")
    with rivlok.TransientFile(path) as source:
        assert [s.kind for s in source.steps] == ["ZEIT"]
        with pytest.raises(rivlok.NotFound, match=r"^Unable to find data type <POTE> in time step <1.0>\?!$"):
            source.get_data("POTE", "1.0")


def test_transient_file_pickles_by_path(tmp_path):
    path = transient(tmp_path, "ZEIT\n1.0\nPOTE\n     1       1.5\n")
    with rivlok.TransientFile(path) as source:
        copy = pickle.loads(pickle.dumps(source))
        assert copy.path == source.path and not copy.closed
        assert copy.get_data("POTE", step=1)[1].tolist() == [1.5]
        copy.close()
    closed = pickle.loads(pickle.dumps(source))
    assert closed.closed
    dumped = pickle.dumps(source)
    path.unlink()
    with pytest.raises(FileNotFoundError) as missing:
        pickle.loads(dumped)
    assert missing.value.filename == str(path)


def test_ctrl_c_stops_the_search_for_a_step(tmp_path):
    # A huge hole with no step header: the open reads on for a step, and
    # Ctrl-C stops it there.
    path = tmp_path / "hole.tra"
    with open(path, "wb") as out:
        out.write(HEADER.encode())
        try:
            out.truncate(2**40)
        except OSError:
            pytest.skip("no sparse file of 1 TiB here")
    script = f"""
import os, signal, threading, rivlok
threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()
try:
    rivlok.TransientFile({str(path)!r})
except KeyboardInterrupt:
    print("interrupted")
"""
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         timeout=60, check=False)
    assert run.stdout == "interrupted\n", run.stderr
