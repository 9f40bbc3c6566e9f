# The README's Python example, run as it stands (headless) from the project's
# folder: what it prints must be the text shown below it.
import os
import pathlib
import re
import subprocess
import sys

from conftest import ROOT


def test_readme_example_prints_what_the_readme_shows(tmp_path):
    readme = (ROOT / "README.md").read_text()
    section = readme.split("\n## Python\n", 1)[1]
    script = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    shown = re.search(r"```text\n(.*?)```", section, re.S).group(1)
    script = script.replace('"samples/sample.tra"', repr(str(ROOT / "samples" / "sample.tra")))
    environment = dict(os.environ, MPLBACKEND="Agg")
    run = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, env=environment,
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    assert run.stdout == shown
    assert pathlib.Path(tmp_path / "hydrograph.png").stat().st_size > 1000
