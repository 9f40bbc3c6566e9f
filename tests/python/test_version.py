# One version everywhere: the file VERSION, the programs' --version, the
# changelog of the packages and rivlok.__version__.
import subprocess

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
