# The README's Python example, run as it stands (headless) from the project's
# folder: what it prints must be the text shown below it.
import os
import pathlib
import re
import subprocess
import sys

from conftest import ROOT


def run_example(number, folder, environment=None):
    """Runs the README's Python example number (from 0) in folder, the sample's
    path made absolute; gives the run and the text the README shows for it."""
    readme = (ROOT / "README.md").read_text()
    section = readme.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    script = re.findall(r"```python\n(.*?)```", section, re.S)[number]
    shown = re.findall(r"```text\n(.*?)```", section, re.S)[number]
    script = script.replace('"samples/sample.tra"', repr(str(ROOT / "samples" / "sample.tra")))
    run = subprocess.run([sys.executable, "-c", script], cwd=folder, env=environment,
                         capture_output=True, text=True, check=False, timeout=120)
    assert run.returncode == 0, run.stderr
    return run, shown


def test_readme_example_prints_what_the_readme_shows(tmp_path):
    run, shown = run_example(0, tmp_path, dict(os.environ, MPLBACKEND="Agg"))
    assert run.stdout == shown
    assert pathlib.Path(tmp_path / "hydrograph.png").stat().st_size > 1000


def test_readme_ensemble_example_prints_what_the_readme_shows(tmp_path):
    # The second example: many runs on a dask cluster, written as netCDF.
    for module in ("xarray", "dask", "distributed", "scipy"):
        __import__("pytest").importorskip(module)
    run, shown = run_example(1, tmp_path)
    assert run.stdout == shown
    assert (tmp_path / "pote_max.nc").read_bytes().startswith(b"CDF")


def test_readme_write_net_example_prints_what_the_readme_shows(tmp_path):
    # The third example: values computed in Python, written back as a net file.
    run, shown = run_example(2, tmp_path)
    assert run.stdout == shown
    assert (tmp_path / "pote_scaled.net").read_bytes().startswith(b"POTE\r\n")
