"""The xarray backend of rivlok: a transient result file as an ``xarray.Dataset``.

``xr.open_dataset(path, engine="rivlok")`` (or ``rivlok.open_dataset(path)``,
also from the build tree) gives a dataset with dimensions ``step`` (every
time step, in file order) and ``node``, one float64 variable per data type,
NaN where a step holds no block of the type or its block no record of the
node (the first record of a node in a block counts, as ``get_series``
takes it). Coordinates: ``step`` (the ordinal, 1, 2, ...), ``kind``,
``label``, ``time`` (NaN for DATUM), ``date`` (``datetime64[ns]``, NaT for
ZEIT, for a label that holds no date and for a date beyond what nanoseconds
reach, 1678 to 2261) and ``node``.

Opening reads the step headers once (the converter's own search) and keeps
where each step's body begins; loading a step's values reads from there on,
only that step. ``chunks={}`` gives dask arrays of one chunk per step.

Which variables and nodes, by the options of ``open_dataset``:

``types``
    The data types to read (their ``type`` arguments). By default those of
    the blocks of the first step (read when opening). A type that no step
    holds raises ``NotFound`` when opening.
``nodes``
    ``"first"`` (the default): the sorted union, over the types, of the nodes
    of each type's first block (read when opening: for the default types,
    the first step). Loading a step whose block holds a node outside them
    raises ``ValueError`` naming the node: nothing read is dropped unasked.
    ``"all"``: the sorted union over every block of every type, which reads
    the whole file when opening. A list of node numbers: exactly those, in
    ascending order; the records of other nodes are left out.

Each variable's values are the records ``TransientFile.get_data(type,
step=ordinal)`` returns, placed at their nodes.

The backend's arrays (and ``TransientFile``) pickle by the file's path:
where they land (another process, a dask worker) the file is opened anew.
It must be the same file: its size and modification time are compared with
those seen when opening, and a difference raises ``ValueError``; a worker
that cannot open it raises the ``OSError`` that ``TransientFile`` raises.

xarray is needed for this, dask for ``chunks=``; without them ``import
rivlok`` still works and these features raise ``ImportError`` naming the
missing package.
"""

from __future__ import annotations

import collections
import importlib
import os
import threading
from typing import Any, Iterable, Optional, Union

import numpy as np

from . import NotFound, TransientFile, _date, _in_nanoseconds

try:
    from xarray.backends import BackendArray, BackendEntrypoint
    from xarray.core import indexing
except ImportError:  # the backend cannot be used; importing rivlok still works
    BackendArray = BackendEntrypoint = object  # type: ignore[misc,assignment]

__all__ = ["RivlokBackendEntrypoint", "RivlokBackendArray"]

_DEBIAN = {"xarray": "python3-xarray", "dask": "python3-dask", "distributed": "python3-distributed"}


def _require(name: str) -> Any:
    """The package name, imported; ImportError naming it when it is missing."""
    try:
        return importlib.import_module(name)
    except ImportError as error:
        raise ImportError(f"rivlok's xarray backend needs the Python package {name!r}, which is not"
                          f" installed (Debian: {_DEBIAN.get(name, 'python3-' + name)})",
                          name=name) from error


# The files the arrays read, open once per process: by path, size and
# modification time. Closing one that a read still uses is safe (each read
# goes through a handle of its own), so the oldest are closed beyond a few.
_OPEN_LIMIT = 64
_open_files: collections.OrderedDict = collections.OrderedDict()
_open_lock = threading.Lock()


def _identity(path: Union[str, bytes, os.PathLike]) -> tuple:
    status = os.stat(path)
    return (status.st_size, status.st_mtime_ns)


class _FileRef:
    """A transient file by path, with the size and modification time seen
    when it was indexed; opened where it is used."""

    def __init__(self, path: Union[str, bytes, os.PathLike], identity: tuple) -> None:
        self.path = os.fspath(path)
        self.identity = identity

    def open(self) -> TransientFile:
        key = (os.fsencode(self.path), self.identity)
        if _identity(self.path) != self.identity:
            raise ValueError(f"{os.fsdecode(self.path)}: the file changed since the dataset was"
                             " opened (its size or modification time differs): open it anew")
        with _open_lock:
            opened = _open_files.get(key)
            if opened is not None and not opened.closed:
                _open_files.move_to_end(key)
                return opened
        opened = TransientFile(self.path)
        with _open_lock:
            _open_files[key] = opened
            _open_files.move_to_end(key)
            while len(_open_files) > _OPEN_LIMIT:
                _open_files.popitem(last=False)[1].close()
        return opened

    def close(self) -> None:
        """Closes the file if this process holds it open (a later read opens it again)."""
        with _open_lock:
            opened = _open_files.pop((os.fsencode(self.path), self.identity), None)
        if opened is not None:
            opened.close()


class RivlokBackendArray(BackendArray):
    """The values of one data type, steps by nodes, read step by step."""

    def __init__(self, file: _FileRef, type_name: bytes, bodies: np.ndarray, nodes: np.ndarray,
                 strict: bool) -> None:
        self.file = file
        self.type_name = type_name
        self.bodies = bodies
        self.nodes = nodes
        self.strict = strict
        self.shape = (len(bodies), len(nodes))
        self.dtype = np.dtype(np.float64)

    def __getitem__(self, key: Any) -> np.ndarray:
        return indexing.explicit_indexing_adapter(key, self.shape, indexing.IndexingSupport.OUTER,
                                                  self._read)

    def _read(self, key: tuple) -> np.ndarray:
        step_key, node_key = key
        rows = np.arange(self.shape[0])[step_key]
        one_step = np.ndim(rows) == 0
        rows = np.atleast_1d(rows)
        out = np.full((len(rows), self.shape[1]), np.nan)
        if len(rows) and self.shape[1]:
            source = self.file.open()
            for row, index in enumerate(rows.tolist()):
                self._fill(source, index, out[row])
        result = out[:, node_key]
        return result[0] if one_step else result

    def _fill(self, source: TransientFile, index: int, row: np.ndarray) -> None:
        got = source._source.read_step_block(self.type_name, int(self.bodies[index]), False)
        if got is None:
            return
        nodes, values = got
        unique, first = np.unique(nodes, return_index=True)
        at = np.searchsorted(self.nodes, unique)
        inside = at < len(self.nodes)
        inside[inside] = self.nodes[at[inside]] == unique[inside]
        if self.strict and not inside.all():
            outside = int(unique[~inside][0])
            raise ValueError(
                f"{os.fsdecode(self.file.path)}: step {index + 1} holds node {outside} of type"
                f" {os.fsdecode(self.type_name)}, which the first blocks of the types (the node"
                " axis) do not hold: open it with nodes=\"all\" (reads the whole file) or a list"
                " of nodes")
        row[at[inside]] = values[first[inside]]


def _first_blocks_nodes(source: TransientFile, type_names: list[bytes],
                        bodies: np.ndarray) -> np.ndarray:
    # Each type's first block (NotFound as iter_steps says it when no step
    # holds the type): each step is read from its body on, no further than
    # the type's block or the step's end.
    found = [np.empty(0, dtype=np.int64)]
    for type_name in type_names:
        for body in bodies.tolist():
            got = source._source.read_step_block(type_name, body, False)
            if got is not None:
                found.append(got[0])
                break
        else:
            raise NotFound(f"Unable to find data type <{os.fsdecode(type_name)}> in any time step?!")
    return np.unique(np.concatenate(found))


def _all_nodes(source: TransientFile, type_names: list[bytes]) -> np.ndarray:
    found = [np.empty(0, dtype=np.int64)]
    for type_name in type_names:
        found.extend(np.unique(nodes) for _, nodes, _ in source.iter_steps(os.fsdecode(type_name)))
    return np.unique(np.concatenate(found))


_COORDINATES = ("step", "node", "kind", "label", "time", "date")


def open_transient_dataset(path: Union[str, bytes, os.PathLike], *,
                           drop_variables: Union[str, Iterable[str], None] = None,
                           types: Optional[Iterable[str]] = None,
                           nodes: Union[str, Iterable[int]] = "first") -> Any:
    xr = _require("xarray")
    source = TransientFile(path)
    try:
        identity = _identity(path)
        index = source._indexed()
        bodies = np.array([body for (*_, body) in index], dtype=np.uint64)
        if types is None:
            type_names = source._source.step_block_types(int(bodies[0])) if len(bodies) else []
        else:
            type_names = [os.fsencode(t) if isinstance(t, str) else t for t in types]
        dropped = {drop_variables} if isinstance(drop_variables, str) else set(drop_variables or ())
        type_names = [t for t in type_names if os.fsdecode(t) not in dropped]
        for type_name in type_names:
            if os.fsdecode(type_name) in _COORDINATES:
                raise ValueError(f"the data type {os.fsdecode(type_name)!r} has a coordinate's"
                                 " name: leave it out with drop_variables")
        if isinstance(nodes, str) and nodes == "first":
            axis, strict = _first_blocks_nodes(source, type_names, bodies), True
        elif isinstance(nodes, str) and nodes == "all":
            axis, strict = _all_nodes(source, type_names), True
        elif isinstance(nodes, str):
            raise ValueError(f'nodes must be "first", "all" or node numbers, not {nodes!r}')
        else:
            if types is not None:  # each type named must be in the file
                _first_blocks_nodes(source, type_names, bodies)
            axis, strict = np.unique(np.asarray(list(nodes), dtype=np.int64)), False
    finally:
        source.close()
    file = _FileRef(path, identity)
    dates_ns = _in_nanoseconds([_date(k, label) for (_, k, label, _, _) in index])
    coords = {
        "step": ("step", np.array([o for (o, *_) in index], dtype=np.int64)),
        "kind": ("step", np.array([k for (_, k, *_) in index], dtype=object)),
        "label": ("step", np.array([_source_label(label) for (_, _, label, _, _) in index],
                                   dtype=object)),
        "time": ("step", np.array([np.nan if t is None else t for (_, _, _, t, _) in index],
                                  dtype=np.float64)),
        "date": ("step", dates_ns),
        "node": ("node", axis),
    }
    variables = {}
    for type_name in type_names:
        array = RivlokBackendArray(file, type_name, bodies, axis, strict)
        data = indexing.LazilyIndexedArray(array)
        variables[os.fsdecode(type_name)] = xr.Variable(
            ("step", "node"), data,
            encoding={"preferred_chunks": {"step": 1, "node": max(len(axis), 1)}})
    attrs = {"source": os.fsdecode(os.fspath(path)), "node_rule": nodes if isinstance(nodes, str)
             else "given"}
    dataset = xr.Dataset(variables, coords=coords, attrs=attrs)
    dataset.set_close(file.close)
    return dataset


def _source_label(raw: bytes) -> str:
    from . import _label

    return _label(raw)


class RivlokBackendEntrypoint(BackendEntrypoint):
    """xarray's backend for KORVAL transient result files (``engine="rivlok"``)."""

    open_dataset_parameters = ("filename_or_obj", "drop_variables", "types", "nodes")
    description = "KORVAL transient result files, read with rivlok's own reader"

    def open_dataset(self, filename_or_obj: Any,  # type: ignore[override]  # no **kwargs
                     drop_variables: Union[str, Iterable[str], None] = None, *,
                     types: Optional[Iterable[str]] = None,
                     nodes: Union[str, Iterable[int]] = "first") -> Any:
        if not isinstance(filename_or_obj, (str, bytes, os.PathLike)):
            raise TypeError("the rivlok backend reads a file by its path (str, bytes or"
                            f" os.PathLike), not {type(filename_or_obj).__name__}")
        return open_transient_dataset(filename_or_obj, drop_variables=drop_variables, types=types,
                                      nodes=nodes)

    def guess_can_open(self, filename_or_obj: Any) -> bool:
        if not isinstance(filename_or_obj, (str, bytes, os.PathLike)):
            return False
        return os.fsdecode(os.fspath(filename_or_obj)).lower().endswith(".tra")
