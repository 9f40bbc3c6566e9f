# The xarray backend: values equal get_data, the node rules, dask chunks of
# one step, pickling by path, and many runs on a cluster of processes.
import os
import pickle
import subprocess
import sys

import numpy as np
import pytest

import rivlok
from conftest import FIXTURES, make_random_file

xr = pytest.importorskip("xarray")
import rivlok._xarray as backend  # noqa: E402  (after the skip)

HEADER = "KORVAL\n\n\n\n\n\nNUM 6\n"


def transient(tmp_path, body: str, name: str = "t.tra"):
    path = tmp_path / name
    path.write_bytes((HEADER + body).encode())
    return path


def block(type_name: str, records) -> str:
    return type_name + "\n" + "".join(f"{n:6d}{v:>10}\n" for n, v in records)


def expected_array(path, type_name: str, axis: np.ndarray) -> np.ndarray:
    """steps by nodes from get_data: NaN where absent, a node's first record."""
    with rivlok.TransientFile(path) as source:
        out = np.full((len(source.steps), len(axis)), np.nan)
        for step in source.steps:
            try:
                nodes, values = source.get_data(type_name, step=step.ordinal)
            except rivlok.NotFound:
                continue
            for node, value in reversed(list(zip(nodes.tolist(), values.tolist()))):
                out[step.ordinal - 1, np.searchsorted(axis, node)] = value
    return out


def same(a: np.ndarray, b: np.ndarray) -> bool:
    return a.shape == b.shape and bool(np.all((a == b) | (np.isnan(a) & np.isnan(b))))


@pytest.fixture(scope="module")
def random_paths(tmp_path_factory):
    folder = tmp_path_factory.mktemp("xarray-random")
    paths = []
    for seed in range(25):
        path = folder / f"r{seed}.tra"
        make_random_file(path, seed)
        paths.append(path)
    return paths


def test_values_equal_get_data(random_paths):
    for path in random_paths + [p for p in FIXTURES if p.suffix == ".tra"]:
        with rivlok.TransientFile(path) as source:
            steps = source.steps
            types = source.types
        with rivlok.open_dataset(path, nodes="all", types=types) as data:
            assert data.dims["step"] == len(steps)
            assert data["step"].values.tolist() == [s.ordinal for s in steps]
            assert data["kind"].values.tolist() == [s.kind for s in steps]
            assert data["label"].values.tolist() == [s.label for s in steps]
            assert same(data["time"].values, np.array([np.nan if s.time is None else s.time
                                                       for s in steps]))
            assert [str(np.datetime64(d, "D")) for d in data["date"].values] == \
                [str(s.date) for s in steps]
            axis = data["node"].values
            for type_name in types:
                expected = expected_array(path, type_name, axis)
                assert data[type_name].dtype == np.float64
                assert same(data[type_name].values, expected), (path, type_name)
                # Indexed lazily, as outer indexing asks for it.
                assert same(data[type_name].isel(step=-1).values, expected[-1])
                picked = data[type_name].isel(step=[0, -1], node=slice(None, None, 2)).values
                assert same(picked, expected[[0, -1], ::2])


# The node axis: the first blocks' nodes, every block's, or those given.
def test_node_rules(tmp_path):
    path = transient(tmp_path, "ZEIT\n1.0\n" + block("POTE", [(3, "1.0"), (1, "2.0"), (3, "9.0")])
                     + block("FLUS", [(2, "5.0")])
                     + "ZEIT\n2.0\n" + block("POTE", [(1, "4.0")])
                     + "ZEIT\n3.0\n" + block("POTE", [(7, "6.0")]) + block("TEMP", [(1, "8.0")]))
    with rivlok.open_dataset(path) as data:
        assert list(data.data_vars) == ["POTE", "FLUS"]  # those of the first step
        assert data["node"].values.tolist() == [1, 2, 3]
        assert same(data["POTE"][:2].values, np.array([[2.0, np.nan, 1.0], [4.0, np.nan, np.nan]]))
        assert same(data["FLUS"][:, 1].values, np.array([5.0, np.nan, np.nan]))
        with pytest.raises(ValueError, match="step 3 holds node 7 of type POTE"):
            data["POTE"].values
    with rivlok.open_dataset(path, nodes="all", types=["POTE", "TEMP"]) as data:
        assert data["node"].values.tolist() == [1, 3, 7]
        assert same(data["POTE"].values, np.array([[2.0, 1.0, np.nan], [4.0, np.nan, np.nan],
                                                  [np.nan, np.nan, 6.0]]))
        assert same(data["TEMP"].values[:, 0], np.array([np.nan, np.nan, 8.0]))
    with rivlok.open_dataset(path, nodes=[7, 1], drop_variables="FLUS") as data:
        assert list(data.data_vars) == ["POTE"]
        assert same(data["POTE"].values, np.array([[2.0, np.nan], [4.0, np.nan], [np.nan, 6.0]]))
    with rivlok.open_dataset(path, types=["TEMP"]) as data:  # its first block is in step 3
        assert data["node"].values.tolist() == [1]
        assert same(data["TEMP"].values[:, 0], np.array([np.nan, np.nan, 8.0]))
    with pytest.raises(ValueError, match="nodes must be"):
        rivlok.open_dataset(path, nodes="some")


def test_open_errors(tmp_path):
    with pytest.raises(FileNotFoundError):
        rivlok.open_dataset(tmp_path / "missing.tra")
    empty = tmp_path / "empty.tra"
    empty.write_bytes(b"")
    with pytest.raises(rivlok.NotTransientFile):
        xr.open_dataset(empty, engine=backend.RivlokBackendEntrypoint)
    named = transient(tmp_path, "ZEIT\n1.0\n" + block("time", [(1, "1.0")]))
    with pytest.raises(ValueError, match="coordinate's name"):
        rivlok.open_dataset(named)
    assert rivlok.open_dataset(named, drop_variables=["time"]).data_vars == {}


def test_chunks_are_steps(tmp_path):
    pytest.importorskip("dask")
    body = "".join(f"ZEIT\n{s}.0\n" + block("POTE", [(n, f"{s * n}.5") for n in range(1, 8)])
                   for s in range(5))
    path = transient(tmp_path, body)
    with rivlok.open_dataset(path, chunks={}) as data:
        assert data["POTE"].chunks == ((1, 1, 1, 1, 1), (7,))
        assert same(data["POTE"].values, expected_array(path, "POTE", np.arange(1, 8)))


def test_arrays_pickle_by_path(tmp_path):
    path = transient(tmp_path, "ZEIT\n1.0\n" + block("POTE", [(1, "1.5"), (2, "2.5")]))
    with rivlok.open_dataset(path) as data:
        array = data["POTE"].variable._data.array
        copy = pickle.loads(pickle.dumps(array))
        assert same(np.asarray(copy[xr.core.indexing.BasicIndexer((slice(None), slice(None)))]),
                    np.array([[1.5, 2.5]]))
        dumped = pickle.dumps(data)
    os.utime(path, ns=(0, 0))  # another file now, as far as the reader can tell
    with pytest.raises(ValueError, match="changed since the dataset was opened"):
        pickle.loads(dumped)["POTE"].values
    path.unlink()
    backend._open_files.clear()
    with pytest.raises(FileNotFoundError):
        pickle.loads(dumped)["POTE"].values


def test_needs_xarray_says_so(tmp_path):
    path = transient(tmp_path, "ZEIT\n1.0\n" + block("POTE", [(1, "1.5")]))
    script = f"""
import sys
sys.modules["xarray"] = None  # as if not installed
import rivlok
print(rivlok.TransientFile({str(path)!r}).get_data("POTE", step=1)[1])
try:
    rivlok.open_dataset({str(path)!r})
except ImportError as error:
    print(error.name, "|", error)
"""
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=False)
    assert run.stdout == ("[1.5]\nxarray | rivlok's xarray backend needs the Python package 'xarray',"
                          " which is not installed (Debian: python3-xarray)\n"), run.stderr


def test_many_runs_on_a_cluster_of_processes(tmp_path):
    pytest.importorskip("dask")
    distributed = pytest.importorskip("distributed")
    paths = []
    for run in range(3):
        body = "".join(f"ZEIT\n{s}.0\n" + block("POTE", [(n, f"{run + s * n}.25") for n in range(1, 6)])
                       + block("FLUS", [(n, f"-{s}.5") for n in (2, 4)]) for s in range(4))
        paths.append(transient(tmp_path, body, f"run{run}.tra"))
    expected = np.stack([expected_array(p, "POTE", np.arange(1, 6)) for p in paths])
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster):
        data = xr.open_mfdataset([str(p) for p in paths], engine=backend.RivlokBackendEntrypoint,
                                 combine="nested", concat_dim="run", parallel=True)
        assert data["POTE"].chunks[:2] == ((1, 1, 1), (1, 1, 1, 1))
        assert same(data["POTE"].values, expected)
        np.testing.assert_array_equal(data["POTE"].max(dim=["run", "step"]).values,
                                      np.nanmax(expected, axis=(0, 1)))
        data.close()


def test_files_held_open_are_few(tmp_path, monkeypatch):
    # Beyond the limit the oldest is closed; a later read opens it again.
    monkeypatch.setattr(backend, "_OPEN_LIMIT", 2)
    backend._open_files.clear()
    paths = [transient(tmp_path, "ZEIT\n1.0\n" + block("POTE", [(1, f"{run}.5")]), f"r{run}.tra")
             for run in range(4)]
    sets = [rivlok.open_dataset(path) for path in paths]
    for again in range(2):
        for run, data in enumerate(sets):
            assert data["POTE"].values.tolist() == [[run + 0.5]]
            assert len(backend._open_files) == (2 if again else min(run + 1, 2))
    for data in sets:
        data.close()
    assert not backend._open_files


# Dates as nanoseconds reach from 1678 to 2261; beyond, NaT (in frames too).
def test_dates_in_nanoseconds(tmp_path):
    labels = ["31.12.1677", "01.01.1678", "31.12.2261", "01.01.2262", "ZEIT"]
    body = "".join(("ZEIT\n1.0\n" if label == "ZEIT" else f"DATUM\n{label}\n")
                   + block("POTE", [(1, "1.0")]) for label in labels)
    path = transient(tmp_path, body)
    shown = ["NaT", "1678-01-01T00:00:00.000000000", "2261-12-31T00:00:00.000000000", "NaT", "NaT"]
    with rivlok.open_dataset(path) as data:
        assert data["date"].dtype == np.dtype("datetime64[ns]")
        assert [str(d) for d in data["date"].values] == shown
    with rivlok.TransientFile(path) as source:
        frame = source.get_series("POTE", [1], as_frame=True)
        assert [str(d) for d in frame["date"].to_numpy()] == shown
        assert str(source.dates[0]) == "1677-12-31"


@pytest.mark.parametrize("nodes", ["first", "all", [1]])
def test_a_type_no_step_holds(tmp_path, nodes):
    path = transient(tmp_path, "ZEIT\n1.0\n" + block("POTE", [(1, "1.0")]))
    with pytest.raises(rivlok.NotFound, match=r"^Unable to find data type <XXXX> in any time step\?!$"):
        rivlok.open_dataset(path, types=["POTE", "XXXX"], nodes=nodes)


def test_engine_by_its_entry_point(tmp_path):
    # As an installed package registers it: engine="rivlok" and guessed from ".tra".
    info = tmp_path / "site" / "rivlok_entry-0.dist-info"
    info.mkdir(parents=True)
    (info / "METADATA").write_text("Metadata-Version: 2.1\nName: rivlok-entry\nVersion: 0\n")
    (info / "entry_points.txt").write_text(
        "[xarray.backends]\nrivlok = rivlok._xarray:RivlokBackendEntrypoint\n")
    path = transient(tmp_path, "ZEIT\n1.0\n" + block("POTE", [(1, "1.5")]))
    script = f"""
import xarray as xr
print(xr.open_dataset({str(path)!r}, engine="rivlok")["POTE"].values.tolist())
print(xr.open_dataset({str(path)!r})["POTE"].values.tolist())
"""
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [str(tmp_path / "site"), os.environ.get("PYTHONPATH", "")]))
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         env=environment, check=False)
    assert run.stdout == "[[1.5]]\n[[1.5]]\n", run.stderr
