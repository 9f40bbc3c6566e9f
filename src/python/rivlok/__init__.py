"""Reading KORVAL transient result files from Python, with rivlok's own reader.

``TransientFile(path)`` opens a file; its steps, the records of one data type
at one step (``get_data``), every step in one pass (``iter_steps``) and the
values at chosen nodes over the steps (``get_series``) come as numpy arrays,
read by the same code and number rules as the ``rivlok`` converter. Values
are the doubles the file's texts denote; ``rounded=True`` gives them as the
net file writes them (six decimals).
"""

from __future__ import annotations

import os
from typing import Any, Iterable, Iterator, NamedTuple, Optional, Union

import numpy as np

from ._rivlok import NotFound, _file_text, _Source, _write_net

__all__ = ["TransientFile", "Step", "StepRef", "NotFound", "write_net"]


def _text(raw: bytes) -> str:
    # An argument (a timestep, a type): os.fsencode gives its bytes back.
    return os.fsdecode(raw)


def _label(raw: bytes) -> str:
    # Text from the file, as every rivlok program writes it: UTF-8 as it is,
    # any other byte as Windows' Western code page (1252) reads it.
    return _file_text(raw)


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


def _step_ref(raw: tuple) -> StepRef:
    ordinal, kind, label, time = raw
    return StepRef(ordinal, kind, _label(label), time)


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
    of it is read; a FIFO is not waited on.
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
                     [_text(x) for x in types])
                for (o, k, label, t, a, s, line, types) in self._source.steps()
            ]
        return self._steps

    @property
    def types(self) -> list[str]:
        """The data types (their ``type`` arguments) in the order first met."""
        return list(dict.fromkeys(t for step in self.steps for t in step.types))

    @property
    def times(self) -> np.ndarray:
        """The times of the ZEIT steps, in file order (NaN for a label without a number)."""
        return np.array([np.nan if s.time is None else s.time for s in self.steps if s.kind == "ZEIT"],
                        dtype=np.float64)

    def get_data(self, type: str, timestep: Union[str, float, None] = None, *,
                 step: Optional[int] = None, rounded: bool = False, as_frame: bool = False) -> Any:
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

    def iter_steps(self, type: str, *, rounded: bool = False) -> Iterator[tuple[StepRef, np.ndarray, np.ndarray]]:
        """``(step, nodes, values)`` for every step that holds ``type``, in one pass.

        Raises ``NotFound`` (when the first step is asked for) when no step
        holds ``type``; an empty block counts as held.
        """
        raw = self._source.iter_steps(_argument(type, "type"), bool(rounded))
        for step, nodes, values in raw:
            yield _step_ref(step), nodes, values

    def get_series(self, type: str, nodes: Union[int, Iterable[int]], *,
                   steps: Optional[Iterable[int]] = None, as_frame: bool = False) -> Any:
        """The values at ``nodes`` over the steps that hold ``type``, in one pass.

        Returns ``(steps, values)``: a list of ``StepRef`` and a float64 array
        of shape ``(len(steps), len(nodes))``, NaN where a step's block has no
        record of the node (the first record of a node in a block counts).
        ``steps=`` limits the pass to these ordinals. ``as_frame=True`` gives a
        pandas DataFrame indexed by step ordinal with columns ``kind``,
        ``label``, ``time`` and one per node.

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
            frame.insert(0, "time", [s.time for s in refs])
            frame.insert(0, "label", [s.label for s in refs])
            frame.insert(0, "kind", [s.kind for s in refs])
            return frame
        return refs, values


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
