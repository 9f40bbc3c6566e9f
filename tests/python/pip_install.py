# `pip install .` as a user does it from a fresh clone, offline: copies the
# project's files (those git knows, as a clone has them) into a temporary
# folder, installs them into a venv made with --system-site-packages, then
# runs from outside the clone, with that venv's interpreter and nothing on
# PYTHONPATH, the README's examples (test_readme.py), the checks of the
# installed package's metadata (test_version.py) and its types
# (test_typing.py).
#   pip_install.py <project folder> <folder of the programs>
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile


def project_files(root: pathlib.Path) -> list[str]:
    listed = subprocess.run(["git", "-C", str(root), "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True, check=True).stdout
    return [name for name in listed.decode().split("\0") if name and (root / name).is_file()]


def main() -> int:
    root, programs = (pathlib.Path(a).resolve() for a in sys.argv[1:3])
    with tempfile.TemporaryDirectory(prefix="rivlok-pip-") as temporary:
        work = pathlib.Path(temporary)
        clone = work / "clone"
        for name in project_files(root):
            (clone / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(root / name, clone / name)
        environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        environment |= {"PIP_NO_INDEX": "1", "PIP_DISABLE_PIP_VERSION_CHECK": "1", "PIP_NO_CACHE_DIR": "1"}
        venv = work / "venv"
        python = venv / "bin" / "python"
        steps = [
            [sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
            [str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index", str(clone)],
            [str(python), "-c", "import rivlok, sys; print(rivlok.__file__, rivlok.__version__)"],
            [str(python), "-m", "pytest", "-q", "-p", "no:cacheprovider", "-rs",
             *(str(clone / "tests" / "python" / f"test_{name}.py")
               for name in ["readme", "version", "typing"])],
        ]
        environment |= {"RIVLOK_PROGRAMS": str(programs), "RIVLOK_INSTALLED": "1"}
        for command in steps:
            print("+", " ".join(command), flush=True)
            if subprocess.run(command, cwd=work, env=environment, check=False).returncode != 0:
                return 1
        # The module imported was the venv's, not the clone's or a build tree's.
        where = subprocess.run([str(python), "-c", "import rivlok; print(rivlok.__file__)"], cwd=work,
                               env=environment, capture_output=True, text=True, check=True).stdout.strip()
        if not pathlib.Path(where).is_relative_to(venv):
            print(f"rivlok was imported from {where}, not from the venv {venv}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
