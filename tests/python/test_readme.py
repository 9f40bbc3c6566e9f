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


def test_readme_ensemble_example_prints_what_the_readme_shows(tmp_path):
    # The second example: many runs on a dask cluster, written as netCDF.
    for module in ("xarray", "dask", "distributed", "scipy"):
        __import__("pytest").importorskip(module)
    readme = (ROOT / "README.md").read_text()
    section = readme.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    script = re.findall(r"```python\n(.*?)```", section, re.S)[1]
    shown = re.findall(r"```text\n(.*?)```", section, re.S)[1]
    script = script.replace('"samples/sample.tra"', repr(str(ROOT / "samples" / "sample.tra")))
    run = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, capture_output=True,
                         text=True, check=False, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout == shown
    assert (tmp_path / "pote_max.nc").read_bytes().startswith(b"CDF")


def test_readme_write_net_example_prints_what_the_readme_shows(tmp_path):
    # The third example: values computed in Python, written back as a net file.
    readme = (ROOT / "README.md").read_text()
    section = readme.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    script = re.findall(r"```python\n(.*?)```", section, re.S)[2]
    shown = re.findall(r"```text\n(.*?)```", section, re.S)[2]
    script = script.replace('"samples/sample.tra"', repr(str(ROOT / "samples" / "sample.tra")))
    run = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, capture_output=True,
                         text=True, check=False, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout == shown
    assert (tmp_path / "pote_scaled.net").read_bytes().startswith(b"POTE\r\n")
