# The module's types: as_frame=True is typed as a DataFrame and otherwise as
# the arrays; mypy (Debian's python3-mypy, skipped without it) checks
# typed_usage.py against the package as imported (its stubs and py.typed).
import importlib.util
import os
import pathlib
import site
import subprocess
import sys
import typing

import pytest
import rivlok

from conftest import ROOT


@pytest.mark.parametrize("name", ["get_data", "get_series"])
def test_as_frame_has_an_overload_per_literal(name):
    overloads = typing.get_overloads(getattr(rivlok.TransientFile, name))
    frames = [typing.get_type_hints(o, vars(rivlok) | {"pd": pytest.importorskip("pandas")})["as_frame"]
              for o in overloads]
    assert frames == [typing.Literal[False], typing.Literal[True], bool]


def test_the_package_ships_its_stubs_and_marker():
    package = pathlib.Path(rivlok.__file__).parent
    assert (package / "py.typed").is_file()
    assert (package / "_rivlok.pyi").is_file()


def test_mypy_accepts_typed_use_and_refuses_wrong_arguments(tmp_path):
    if importlib.util.find_spec("mypy") is None:
        pytest.skip("mypy is not installed (Debian: python3-mypy)")
    # pandas ships no types (Debian has no pandas-stubs): a stub of its own
    # gives DataFrame a type of its own, so that assert_type tells it apart.
    stubs = tmp_path / "stubs" / "pandas"
    stubs.mkdir(parents=True)
    (stubs / "__init__.pyi").write_text("class DataFrame: ...\n")
    search = [str(stubs.parent)]
    package_parent = pathlib.Path(rivlok.__file__).resolve().parent.parent
    if package_parent not in {pathlib.Path(p).resolve() for p in site.getsitepackages()}:
        search.append(str(package_parent))  # the build tree's package: installed ones are found
    environment = dict(os.environ, MYPYPATH=os.pathsep.join(search))
    run = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--warn-unused-ignores",
                          "--no-incremental", "--cache-dir", os.devnull, "--follow-imports=silent",
                          str(ROOT / "tests" / "python" / "typed_usage.py")],
                         cwd=tmp_path, env=environment, capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stdout + run.stderr
