# Types of the extension behind rivlok.TransientFile (use that class).
from typing import Iterator, Optional

import numpy as np
import numpy.typing as npt

class NotFound(LookupError):
    """No time step or data type matches the request; the message is rivlok's
    (bytes that are not UTF-8 escaped as \\xff). get_series and iter_steps (at
    its first __next__) raise it when no step holds the type."""

def _file_text(raw: bytes) -> str: ...

__version__: str
"""The version of the rivlok programs this module was built with."""

_StepTuple = tuple[int, str, bytes, Optional[float]]

class _StepIterator:
    def __iter__(self) -> Iterator[tuple[_StepTuple, npt.NDArray[np.int64], npt.NDArray[np.float64]]]: ...
    def __next__(self) -> tuple[_StepTuple, npt.NDArray[np.int64], npt.NDArray[np.float64]]: ...

class _Source:
    # OSError when path cannot be opened or is not a regular file (a pipe, a
    # FIFO, a device: errno EINVAL, "not a regular file").
    def __init__(self, path: bytes) -> None: ...
    @property
    def node_width(self) -> int: ...
    @property
    def closed(self) -> bool: ...
    def close(self) -> None: ...
    def steps(
        self,
    ) -> list[tuple[int, str, bytes, Optional[float], Optional[bytes], Optional[int], int, list[bytes]]]: ...
    def get_data(
        self, type: bytes, timestep: Optional[bytes], step: Optional[int], rounded: bool
    ) -> tuple[npt.NDArray[np.int64], npt.NDArray[np.float64]]: ...
    def get_series(
        self, type: bytes, nodes: list[int], steps: list[int]
    ) -> tuple[list[_StepTuple], npt.NDArray[np.float64]]: ...
    def iter_steps(self, type: bytes, rounded: bool) -> _StepIterator: ...
    def has_time_step(self) -> bool: ...
    # (ordinal, kind, label, time, offset of the step's body) of every step.
    def index(self) -> list[tuple[int, str, bytes, Optional[float], int]]: ...
    def step_block_types(self, offset: int) -> list[bytes]: ...
    def read_step_block(
        self, type: bytes, offset: int, rounded: bool
    ) -> Optional[tuple[npt.NDArray[np.int64], npt.NDArray[np.float64]]]: ...

# ValueError for arrays of other shapes or lengths, a node not positive, a NUL
# in type or path; OSError (errno, words, path) when the file cannot be written.
def _write_net(
    path: bytes,
    type: bytes,
    nodes: npt.NDArray[np.int64],
    values: npt.NDArray[np.float64],
    numtarget: int,
    force: bool,
) -> None: ...
