# Code as a user writes it, for mypy (test_typing.py): every assert_type must
# hold, and every line marked "type: ignore" must be an error (mypy is run
# with --warn-unused-ignores, so an ignore that is not needed fails).
from typing import Union, assert_type

import numpy as np
import numpy.typing as npt
import pandas as pd

import rivlok

Records = tuple[npt.NDArray[np.int64], npt.NDArray[np.float64]]
Series = tuple[list[rivlok.StepRef], npt.NDArray[np.float64]]


def read(source: rivlok.TransientFile, as_frame: bool) -> None:
    assert_type(rivlok.__version__, str)

    nodes, values = source.get_data("POTE", "12.5")
    assert_type(nodes, npt.NDArray[np.int64])
    assert_type(values, npt.NDArray[np.float64])
    assert_type(source.get_data("POTE", 12.5, rounded=True, as_frame=False), Records)
    assert_type(source.get_data(b"POTE", step=np.int64(2)), Records)
    assert_type(source.get_data("POTE", step=1, as_frame=True), pd.DataFrame)
    assert_type(source.get_data("POTE", "12.5", as_frame=as_frame), Union[Records, pd.DataFrame])

    steps, heads = source.get_series("POTE", [1, 5, 12])
    assert_type(steps, list[rivlok.StepRef])
    assert_type(heads, npt.NDArray[np.float64])
    assert_type(source.get_series("POTE", 5, steps=range(1, 3)), Series)
    assert_type(source.get_series("POTE", np.array([1, 5], dtype=np.int64)), Series)
    assert_type(source.get_series("POTE", (np.int32(1), 5), as_frame=True), pd.DataFrame)
    assert_type(source.get_series("POTE", range(1, 4), as_frame=as_frame), Union[Series, pd.DataFrame])

    for step, nodes, values in source.iter_steps("FLUS", rounded=True):
        assert_type(step, rivlok.StepRef)
        assert_type(nodes, npt.NDArray[np.int64])
        assert_type(values, npt.NDArray[np.float64])

    # What the functions refuse when called.
    source.get_series("POTE", (node for node in [1, 5]))  # type: ignore[call-overload]
    source.get_series("POTE", {1, 5})  # type: ignore[call-overload]
    source.get_series("POTE", [1.5])  # type: ignore[list-item]
    source.get_series("POTE", 5, steps=["2"])  # type: ignore[list-item]
    source.get_data(4, "12.5")  # type: ignore[call-overload]
    source.get_data("POTE", [12.5])  # type: ignore[call-overload]
    source.get_data("POTE", step="2")  # type: ignore[call-overload]
