# One version everywhere: the file VERSION, the programs' --version, the
# changelog of the packages, rivlok.__version__ and, where the module is
# installed as a distribution (pip install .), its metadata.
import importlib.metadata
import os
import pathlib
import re
import subprocess
import tomllib

import pytest
import rivlok

from conftest import ROOT

VERSION = (ROOT / "VERSION").read_text().strip()


def test_the_module_has_the_version_of_the_file():
    assert rivlok.__version__ == VERSION
    assert (ROOT / "packaging" / "changelog").read_text().startswith(f"rivlok ({VERSION}) ")


@pytest.mark.parametrize("program", ["rivlok-info", "rivlok-split", "rivlok-series"])
def test_the_programs_tell_the_module_s_version(programs, program):
    run = subprocess.run([programs / program, "--version"], capture_output=True, text=True, check=True)
    assert run.stdout.splitlines()[0] == f"{program} (rivlok) {rivlok.__version__}"


def test_the_project_describes_the_package():
    project = tomllib.loads((ROOT / "pyproject.toml").read_text())
    assert project["project"]["name"] == "rivlok"
    assert project["project"]["dynamic"] == ["version"]
    assert project["tool"]["setuptools"]["dynamic"]["version"] == {"file": "VERSION"}
    assert project["project"]["license"] == {"file": "LICENSE"}


def installed() -> importlib.metadata.Distribution:
    """rivlok's distribution, where the module imported is the one it installed
    (else the test is skipped, or fails where RIVLOK_INSTALLED is set)."""
    give_up = pytest.fail if os.environ.get("RIVLOK_INSTALLED") else pytest.skip
    try:
        distribution = importlib.metadata.distribution("rivlok")
    except importlib.metadata.PackageNotFoundError:
        give_up("rivlok is not installed as a package (imported from the build tree)")
    module = pathlib.Path(rivlok.__file__).resolve()
    files = distribution.files or []
    if not any(pathlib.Path(distribution.locate_file(f)).resolve() == module for f in files):
        give_up(f"the rivlok imported ({module}) is not the installed package's")
    return distribution


def test_the_installed_package_has_its_metadata():
    distribution = installed()
    assert distribution.version == rivlok.__version__ == VERSION
    metadata = distribution.metadata
    assert metadata["Name"] == "rivlok"
    assert metadata["Summary"]
    assert "MIT License" in metadata["License"]
    requires: dict[str, set[str]] = {}  # extra ("" for none): the packages it requires
    for requirement in distribution.requires or []:
        package, _, marker = re.sub(r"[ ()]", "", requirement).partition(";")
        extra = marker.replace('"', "'").removeprefix("extra=='").removesuffix("'")
        requires.setdefault(extra, set()).add(package)
    assert requires == {"": {"numpy>=1.22"}, "pandas": {"pandas"},
                        "xarray": {"xarray", "dask", "distributed"}}
    assert sorted(metadata.get_all("Provides-Extra")) == ["pandas", "xarray"]
    backends = distribution.entry_points.select(group="xarray.backends")
    assert [(e.name, e.value) for e in backends] == [("rivlok", "rivlok._xarray:RivlokBackendEntrypoint")]
    shipped = {pathlib.PurePosixPath(f).name for f in distribution.files}
    assert {"__init__.py", "_rivlok.pyi", "py.typed"} <= shipped
    assert any(name.startswith("_rivlok.") and name.endswith(".so") for name in shipped)
