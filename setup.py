# The extension rivlok._rivlok, built by the project's CMake build (the one
# list of sources and the project's warnings, cmake/RivlokPython.cmake),
# optimised as the Release programs are; the metadata is in pyproject.toml.
import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    """Configures a Release tree of the project (no tests) in build_temp and
    builds only the extension's target there."""

    def build_extension(self, ext: Extension) -> None:
        if shutil.which("cmake") is None:
            raise RuntimeError("building rivlok needs CMake 3.25 or later on the PATH (Debian: cmake)")
        tree = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(tree), "-DCMAKE_BUILD_TYPE=Release",
                     "-DRIVLOK_BUILD_TESTS=OFF", "-DRIVLOK_BUILD_BENCH=OFF", "-DRIVLOK_PYTHON=ON",
                     f"-DPython3_EXECUTABLE={sys.executable}"]
        if not (tree / "CMakeCache.txt").exists() and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        try:  # pybind11 from PyPI (build isolation) brings its CMake files along
            import pybind11  # pylint: disable=import-outside-toplevel

            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except (ImportError, AttributeError):
            pass  # Debian's pybind11-dev: found where CMake looks
        build = ["cmake", "--build", str(tree), "--target", "rivlok_python"]
        if self.parallel:
            build += ["--parallel", str(self.parallel)]
        for command in (configure, build):
            self.announce(" ".join(command), level=2)
            subprocess.run(command, check=True)

        built = sorted((tree / "python" / "rivlok").glob("_rivlok*.so"))
        if len(built) != 1:
            raise RuntimeError(f"expected one _rivlok*.so in {tree / 'python' / 'rivlok'}, found {built}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)
        os.chmod(target, 0o755)


setup(ext_modules=[Extension("rivlok._rivlok", sources=[])], cmdclass={"build_ext": CMakeBuild})
