"""Reading KORVAL transient result files from Python, with rivlok's own reader.

``TransientFile(path)`` opens a file; its steps, the records of one data type
at one step (``get_data``), every step in one pass (``iter_steps``) and the
values at chosen nodes over the steps (``get_series``) come as numpy arrays,
read by the same code and number rules as the ``rivlok`` converter. Values
are the doubles the file's texts denote; ``rounded=True`` gives them as the
net file writes them (six decimals).
"""

from __future__ import annotations

import datetime
import os
import re
from typing import (TYPE_CHECKING, Any, Iterable, Iterator, Literal, NamedTuple, Optional, Sequence, Union,
                    overload)

import numpy as np
import numpy.typing as npt

from ._rivlok import NotFound, _file_text, _Source, _write_net
from ._rivlok import __version__ as _built_version

__version__: str = _built_version  # the programs' version, fixed when built

if TYPE_CHECKING:
    import pandas as pd

__all__ = ["TransientFile", "Step", "StepRef", "NotFound", "NotTransientFile", "open_dataset", "write_net"]


def _text(raw: bytes) -> str:
    # An argument (a timestep, a type): os.fsencode gives its bytes back.
    return os.fsdecode(raw)


def _label(raw: bytes) -> str:
    # Text from the file, as every rivlok program writes it: UTF-8 as it is,
    # any other byte as Windows' Western code page (1252) reads it.
    return _file_text(raw)


_DATE = re.compile(rb"([0-9]{2})\.([0-9]{2})\.([0-9]{4})")
_NAT = np.datetime64("NaT", "D")


def _date(kind: str, raw: bytes) -> np.datetime64:
    # A DATUM label's date: its first 10 characters exactly DD.MM.YYYY (ASCII
    # digits), a day that exists in that month of the Gregorian calendar and
    # a year from 0001 on; what follows them is not read. Anything else, and
    # every ZEIT step, is NaT.
    if kind != "DATUM":
        return _NAT
    found = _DATE.match(raw[:10])
    if found is None:
        return _NAT
    day, month, year = (int(part) for part in found.groups())
    try:
        return np.datetime64(datetime.date(year, month, day), "D")
    except ValueError:
        return _NAT


_NS_FIRST = np.datetime64("1678-01-01", "D")
_NS_END = np.datetime64("2262-01-01", "D")


def _in_nanoseconds(dates: Iterable[np.datetime64]) -> np.ndarray:
    # As pandas and xarray keep dates: datetime64[ns], which reach from 1678
    # to 2261; a date beyond is NaT there.
    days = np.array(list(dates), dtype="datetime64[D]")
    reachable = (days >= _NS_FIRST) & (days < _NS_END)
    nanoseconds = np.full(len(days), np.datetime64("NaT"), dtype="datetime64[ns]")
    nanoseconds[reachable] = days[reachable].astype("datetime64[ns]")
    return nanoseconds


class NotTransientFile(ValueError):
    """The file holds no time step (no DATUM or ZEIT line): it is no transient result file."""


class StepRef(NamedTuple):
    """A time step as a reading pass meets it."""

    ordinal: int
    """1, 2, ... over every time step in file order (the ``step=`` argument)."""
    kind: str
    """``"ZEIT"`` or ``"DATUM"``."""
    label: str
    """The label line, without its line end, read as every rivlok program
    reads text from a file: UTF-8 as it is, any other byte as Windows'
    Western code page (1252) reads it (so b"M\\xe4rz" is "März")."""
    time: Optional[float]
    """The number a ZEIT label holds; ``None`` for DATUM."""
    date: np.datetime64 = _NAT
    """The date a DATUM label holds, as ``numpy.datetime64`` in days: its
    first 10 characters ``DD.MM.YYYY`` (ASCII digits, a day that exists in
    that month, year 0001 to 9999; the rest of the label is not read). NaT
    for a label that holds no such date and for every ZEIT step. (The field
    is the fifth: ``ordinal, kind, label, time, date = step`` unpacks it.)"""


class Step(NamedTuple):
    """A time step as ``TransientFile.steps`` lists it (as ``rivlok-info`` does)."""

    ordinal: int
    kind: str
    label: str
    time: Optional[float]
    timestep: Optional[str]
    """The ``timestep`` argument that makes rivlok (and get_data) pick this
    step; ``None`` when an earlier step shadows it or the label holds no number.
    An argument is bytes as typed: ``os.fsencode`` gives them back exactly,
    also where the label is no UTF-8 (its ``label`` then differs)."""
    shadowed_by: Optional[int]
    """The ordinal of the earlier step that the natural argument picks instead."""
    line: int
    """The line of the step's header, lines counted as rivlok reads them."""
    types: list[str]
    """The ``type`` arguments (four characters) of the blocks the step holds
    that an earlier block of the step does not hide: a block's line counts as
    a type's when it begins with a letter (as a data type's name does) and
    its first four characters hold no line end; a blank line or one that
    begins otherwise (a comment such as ``# ...``) is not listed, though
    ``get_data`` given its first characters would find it."""
    date: np.datetime64 = _NAT
    """The date of a DATUM step, NaT otherwise (as ``StepRef.date``)."""


def _step_ref(raw: tuple) -> StepRef:
    ordinal, kind, label, time = raw
    return StepRef(ordinal, kind, _label(label), time, _date(kind, label))


def _argument(value: Any, name: str) -> bytes:
    if isinstance(value, str):
        encoded = os.fsencode(value)
    elif isinstance(value, bytes):
        encoded = value
    else:
        raise TypeError(f"{name} must be str, not {type(value).__name__}")
    if b"\0" in encoded:
        raise ValueError(f"{name} must not hold a NUL character")
    return encoded


def _timestep_argument(timestep: Any) -> bytes:
    # A number is taken as its shortest spelling (repr), which reads back to
    # the same number; text is used exactly as rivlok uses its argument.
    if isinstance(timestep, bool):
        raise TypeError("timestep must be str, int or float, not bool")
    if isinstance(timestep, (int, float, np.integer, np.floating)):
        return repr(float(timestep)).encode()
    return _argument(timestep, "timestep")


_MAX_ORDINAL = 2**64 - 1  # no file holds more steps

# The arguments' types, as the functions take them, and their results.
Ordinal = Union[int, np.integer[Any]]
"""A step's ordinal (1, 2, ...)."""
NodeList = Union[Ordinal, Sequence[Ordinal], npt.NDArray[np.integer[Any]]]
"""One node, or a list, tuple, range or one-dimensional array of nodes (not
an iterator or a set)."""
Timestep = Union[str, bytes, float, np.integer[Any], np.floating[Any], None]
"""A label's text, or a number (taken as its repr)."""
Records = tuple[npt.NDArray[np.int64], npt.NDArray[np.float64]]
"""``(nodes, values)``: int64 and float64 arrays of the same length."""
Series = tuple[list[StepRef], npt.NDArray[np.float64]]
"""``(steps, values)``: a row of values per step, a column per node."""


def _ordinal(value: Any, name: str) -> int:
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if value < 1:
        raise ValueError(f"{name} must be 1 or more (steps are counted from 1)")
    return int(value)


class TransientFile:
    """A KORVAL transient result file, open for reading.

    ``TransientFile(path)`` opens the file (``path``: ``str``, ``bytes`` or
    ``os.PathLike``; one holding a NUL is refused with ``ValueError``, as
    ``open()`` refuses it) and keeps it open until ``close()`` or the end of a
    ``with`` block. Every call reads the file anew, front to back, with the
    GIL released; Ctrl-C stops any read with ``KeyboardInterrupt`` (looked
    for at every block of 512 KiB read, also where nothing matches).

    Memory: the arrays returned (each holds its own bytes, 16 per record)
    plus a fixed buffer of 1 MiB per call under way; ``steps`` grows with
    the steps, about 1 KB per step (measured: 975 bytes of resident memory
    per step kept, 200,000 steps of one type each). Out of memory is
    ``MemoryError``.

    Raises ``FileNotFoundError``, ``IsADirectoryError``, ``PermissionError``
    (``OSError``) when the file cannot be opened. Since every call reads the
    file anew from its start, it must be a regular file: a pipe, a FIFO or a
    device (``/dev/stdin``, ``/dev/zero``) is refused with ``OSError`` (errno
    ``EINVAL``, "not a regular file", the path as ``filename``) before a byte
    of it is read; a FIFO is not waited on. A file that holds no time step
    (no line that begins with DATUM or ZEIT after the 7 header lines, as the
    converter searches; an empty file too) is no transient result file:
    ``NotTransientFile`` (a ``ValueError``), found by reading the file up to
    its first step (Ctrl-C stops that read). A file with steps but no blocks
    opens; ``get_data`` then raises ``NotFound`` as rivlok reports it.

    A ``TransientFile`` pickles by its path: unpickled, it opens the file
    anew where it lands (raising there as ``TransientFile(path)`` does).
    """

    def __init__(self, path: Union[str, bytes, os.PathLike]) -> None:
        if not isinstance(path, (str, bytes, os.PathLike)):
            raise TypeError(f"path must be str, bytes or os.PathLike, not {type(path).__name__}")
        encoded = os.fsencode(path)
        if b"\0" in encoded:  # as open() refuses it; the system would open the part before it
            raise ValueError("embedded null byte")
        self.path = path
        self._source = _Source(encoded)
        self._steps: Optional[list[Step]] = None
        self._index: Optional[list[tuple[int, str, bytes, Optional[float], int]]] = None
        try:
            transient = self._source.has_time_step()
        except BaseException:
            self._source.close()
            raise
        if not transient:
            self._source.close()
            raise NotTransientFile(f"{os.fsdecode(path)}: not a transient result file:"
                                   " no time step (DATUM or ZEIT line) in it")

    def __reduce__(self) -> tuple:
        # By path: unpickled (in another process, on a dask worker) the file
        # is opened anew there, open or closed as it was here; a place where it
        # cannot be opened raises as TransientFile(path) does.
        return (_reopened, (self.path, self.closed))

    def __repr__(self) -> str:
        state = "closed" if self._source.closed else "open"
        return f"<rivlok.TransientFile {os.fsdecode(self.path)!r} ({state})>"

    def __enter__(self) -> "TransientFile":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def close(self) -> None:
        """Closes the file; later calls raise ValueError."""
        self._source.close()

    @property
    def closed(self) -> bool:
        return self._source.closed

    @property
    def node_width(self) -> int:
        """The node field width (NUM on line 7, else 6)."""
        return self._source.node_width

    @property
    def steps(self) -> list[Step]:
        """Every time step in file order (one pass, made the first time asked)."""
        if self._steps is None:
            self._steps = [
                Step(o, k, _label(label), t, None if a is None else _text(a), s, line,
                     [_text(x) for x in types], _date(k, label))
                for (o, k, label, t, a, s, line, types) in self._source.steps()
            ]
        return self._steps

    @property
    def types(self) -> list[str]:
        """The data types (their ``type`` arguments) in the order first met."""
        return list(dict.fromkeys(t for step in self.steps for t in step.types))

    def _indexed(self) -> list[tuple[int, str, bytes, Optional[float], int]]:
        # (ordinal, kind, label bytes, time, body offset) of every step: one
        # pass over the step headers only, made the first time asked.
        if self._index is None:
            self._index = self._source.index()
        return self._index

    @property
    def step_times(self) -> np.ndarray:
        """The time of every step in file order, float64: the number a ZEIT
        label holds, NaN for a ZEIT label without one and for every DATUM step
        (one pass over the step headers, made the first time asked)."""
        return np.array([np.nan if t is None else t for (_, _, _, t, _) in self._indexed()],
                        dtype=np.float64)

    @property
    def dates(self) -> np.ndarray:
        """The date of every step in file order, ``datetime64[D]``: the date
        a DATUM label holds (its first 10 characters ``DD.MM.YYYY``, ASCII
        digits, a day that exists in that month, year 0001 to 9999; the rest of
        the label is not read), NaT for a label that holds no such date and for
        every ZEIT step."""
        return np.array([_date(k, label) for (_, k, label, _, _) in self._indexed()],
                        dtype="datetime64[D]")

    @property
    def times(self) -> np.ndarray:
        """The times of the ZEIT steps, in file order (NaN for a label without a number)."""
        return np.array([np.nan if s.time is None else s.time for s in self.steps if s.kind == "ZEIT"],
                        dtype=np.float64)

    @overload
    def get_data(self, type: Union[str, bytes], timestep: Timestep = None, *,
                 step: Optional[Ordinal] = None, rounded: bool = False,
                 as_frame: Literal[False] = False) -> Records:
        ...

    @overload
    def get_data(self, type: Union[str, bytes], timestep: Timestep = None, *,
                 step: Optional[Ordinal] = None, rounded: bool = False,
                 as_frame: Literal[True]) -> pd.DataFrame:
        ...

    @overload
    def get_data(self, type: Union[str, bytes], timestep: Timestep = None, *,
                 step: Optional[Ordinal] = None, rounded: bool = False,
                 as_frame: bool) -> Union[Records, pd.DataFrame]:
        ...

    def get_data(self, type: Union[str, bytes], timestep: Timestep = None, *,
                 step: Optional[Ordinal] = None, rounded: bool = False,
                 as_frame: bool = False) -> Union[Records, pd.DataFrame]:
        """The records of one data type at one time step: ``(nodes, values)``.

        The step is chosen as ``rivlok source type timestep target`` chooses
        it: the first step whose label matches ``timestep`` (after DATUM its
        first 10 characters compared as text, after ZEIT the label read as a
        number and compared as numbers; a number given as ``int``/``float`` is
        taken as its ``repr``), then in it the first line that begins with
        ``type``'s first four characters. Or ``step=`` picks the step by its
        ordinal (1, 2, ...). ``nodes`` is int64, ``values`` float64: the
        doubles the value fields denote, or with ``rounded=True`` as the net
        file writes them (six decimals). ``as_frame=True`` gives a pandas
        DataFrame with columns ``node`` and ``value``.

        Raises ``NotFound`` (a ``LookupError``) with rivlok's message when no
        step or no block matches.
        """
        type_bytes = _argument(type, "type")
        if (timestep is None) == (step is None):
            raise TypeError("give either timestep or step=")
        ordinal = None if step is None else _ordinal(step, "step")
        if ordinal is not None and ordinal > _MAX_ORDINAL:  # more steps than any file holds
            raise NotFound(f"Unable to find time step number <{ordinal}>?!")
        nodes, values = self._source.get_data(
            type_bytes, None if timestep is None else _timestep_argument(timestep), ordinal,
            bool(rounded))
        if as_frame:
            import pandas as pd

            return pd.DataFrame({"node": nodes, "value": values})
        return nodes, values

    def iter_steps(self, type: Union[str, bytes], *, rounded: bool = False
                   ) -> Iterator[tuple[StepRef, npt.NDArray[np.int64], npt.NDArray[np.float64]]]:
        """``(step, nodes, values)`` for every step that holds ``type``, in one pass.

        Raises ``NotFound`` (when the first step is asked for) when no step
        holds ``type``; an empty block counts as held.
        """
        raw = self._source.iter_steps(_argument(type, "type"), bool(rounded))
        for step, nodes, values in raw:
            yield _step_ref(step), nodes, values

    @overload
    def get_series(self, type: Union[str, bytes], nodes: NodeList, *,
                   steps: Optional[Iterable[Ordinal]] = None,
                   as_frame: Literal[False] = False) -> Series:
        ...

    @overload
    def get_series(self, type: Union[str, bytes], nodes: NodeList, *,
                   steps: Optional[Iterable[Ordinal]] = None,
                   as_frame: Literal[True]) -> pd.DataFrame:
        ...

    @overload
    def get_series(self, type: Union[str, bytes], nodes: NodeList, *,
                   steps: Optional[Iterable[Ordinal]] = None,
                   as_frame: bool) -> Union[Series, pd.DataFrame]:
        ...

    def get_series(self, type: Union[str, bytes], nodes: NodeList, *,
                   steps: Optional[Iterable[Ordinal]] = None,
                   as_frame: bool = False) -> Union[Series, pd.DataFrame]:
        """The values at ``nodes`` over the steps that hold ``type``, in one pass.

        Returns ``(steps, values)``: a list of ``StepRef`` and a float64 array
        of shape ``(len(steps), len(nodes))``, NaN where a step's block has no
        record of the node (the first record of a node in a block counts).
        ``steps=`` limits the pass to these ordinals. ``as_frame=True`` gives a
        pandas DataFrame indexed by step ordinal with columns ``kind``,
        ``label``, ``time``, ``date`` (as ``StepRef.date``, in nanoseconds as
        pandas keeps dates: NaT beyond 1678 to 2261) and one per node.

        Raises ``NotFound`` when no step (of ``steps=``) holds ``type``,
        ``OverflowError`` for a node outside -2**63 to 2**63 - 1.
        """
        type_bytes = _argument(type, "type")
        # As objects: a Python int keeps its value (2**63 does not become a float or wrap).
        wanted = np.atleast_1d(np.asarray(nodes, dtype=object))
        if wanted.ndim != 1 or wanted.size == 0:
            raise ValueError("nodes must be one node number or a non-empty list of them")
        if not all(isinstance(n, (int, np.integer)) and not isinstance(n, (bool, np.bool_))
                   for n in wanted.tolist()):
            raise TypeError("nodes must be integers")
        numbers = [int(n) for n in wanted.tolist()]
        for number in numbers:
            if not -2**63 <= number < 2**63:  # no node of a file lies beyond
                raise OverflowError(f"node {number} is beyond the node numbers (-2**63 to 2**63 - 1)")
        chosen = [] if steps is None else sorted({_ordinal(s, "steps") for s in steps})
        if steps is not None and not chosen:
            raise ValueError("steps must name at least one step")
        if steps is not None:
            chosen = [s for s in chosen if s <= _MAX_ORDINAL]  # more steps than any file holds
            if not chosen:
                raise NotFound(f"Unable to find data type <{type_bytes.decode('utf-8', 'backslashreplace')}>"
                               " in the time steps asked for?!")
        raw_steps, values = self._source.get_series(type_bytes, numbers, chosen)
        refs = [_step_ref(s) for s in raw_steps]
        if as_frame:
            import pandas as pd

            frame = pd.DataFrame(values, columns=numbers,
                                 index=pd.Index([s.ordinal for s in refs], name="step"))
            frame.insert(0, "date", _in_nanoseconds(s.date for s in refs))
            frame.insert(0, "time", [s.time for s in refs])
            frame.insert(0, "label", [s.label for s in refs])
            frame.insert(0, "kind", [s.kind for s in refs])
            return frame
        return refs, values


def __getattr__(name: str) -> Any:
    # The xarray backend's class, imported when first asked for (it needs xarray).
    if name == "RivlokBackendEntrypoint":
        from ._xarray import RivlokBackendEntrypoint

        return RivlokBackendEntrypoint
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def _reopened(path: Union[str, bytes, os.PathLike], closed: bool) -> TransientFile:
    opened = TransientFile(path)
    if closed:
        opened.close()
    return opened


def open_dataset(path: Union[str, bytes, os.PathLike], **options: Any) -> Any:
    """``xarray.open_dataset(path, engine=...)`` with this package's backend,
    also where its entry point is not installed (the build tree); options go
    to ``xarray.open_dataset``. Needs xarray (and dask for ``chunks=``)."""
    from ._xarray import RivlokBackendEntrypoint, _require

    xr = _require("xarray")
    return xr.open_dataset(path, engine=RivlokBackendEntrypoint, **options)

def write_net(path: Union[str, bytes, os.PathLike], type: Union[str, bytes], nodes: Iterable[int],
              values: Iterable[float], numtarget: int = 6, force: bool = False) -> None:
    """Writes a net file: the header line ``type``, then one line per node and value.

    The lines are those ``rivlok`` writes: for the nodes and values that
    ``get_data`` returns for a step, the file's bytes equal those of
    ``rivlok source type timestep path [numtarget]``. The file is made beside
    ``path`` under a temporary name and given that name when complete. An
    existing file is replaced only with ``force=True`` (keeping its
    permissions); a link, folder or device is never written. Failures are
    OSError subclasses with errno and the path (FileExistsError,
    IsADirectoryError, ...); ValueError for nodes that are not positive
    integers, or nodes and values of different lengths. Non-finite values are
    written as ``rivlok`` writes them (``1.#QNAN0``, ``1.#INF00``).
    """
    target = os.fsencode(path)
    type_bytes = _argument(type, "type")
    if isinstance(numtarget, bool) or not isinstance(numtarget, (int, np.integer)):
        raise TypeError("numtarget must be an int")
    if not -2**31 <= int(numtarget) < 2**31:
        raise ValueError(f"numtarget {numtarget} is beyond -2**31 to 2**31 - 1")
    node_array = np.asarray(nodes)
    if node_array.size == 0:
        node_array = node_array.astype(np.int64)
    if node_array.dtype.kind not in "iu":
        raise ValueError(f"nodes must be integers, not {node_array.dtype}")
    if node_array.dtype.kind == "u" and node_array.size and int(node_array.max()) >= 2**63:
        raise ValueError(f"node {int(node_array.max())} is too large (at most 2**63 - 1)")
    value_array = np.asarray(values, dtype=np.float64)
    _write_net(target, type_bytes, np.ascontiguousarray(node_array, dtype=np.int64),
               np.ascontiguousarray(value_array), int(numtarget), bool(force))
