#!/usr/bin/python3
"""Fails each call into the C library that the Python module makes, one at a time.

    fail_module_calls.py LIBRARY SAMPLE WORK

Run by a Python interpreter with LIBRARY (fail_call.so, fail_call.c) loaded
through LD_PRELOAD and the module on PYTHONPATH; SAMPLE is a transient file,
WORK a scratch folder. Through the library's own functions (ctypes) only the
calls of one action are counted and failed: the action with nothing failed
counts them, then every call of every function it counts fails once in a run
of the action of its own. The actions: opening SAMPLE and reading a step's
block, and rivlok.write_net of a new file and of a file replaced with force.
Each run must either

- end as the run with nothing failed did (the same values; the same file), or
- raise the OSError for the injected errno (no subclass is for it), with
  that errno, the system's words for it and the path, leaving no file behind
  and an existing target as it was (content and permissions).

Then every read delivers a few bytes, each after an EINTR (a slow or
interrupted device): reading a step and a series must give the same values
as reading them plainly.

Then the renaming fails as it does when another program made the name
meanwhile (EEXIST): FileExistsError, and no file of the module's left; and
a replaced file's owner cannot be given (EPERM): the file is written all the
same, with the old file's permissions.
"""

import ctypes
import errno
import os
import shutil
import stat
import sys
from pathlib import Path

import numpy as np

import rivlok

INJECTED = errno.EDQUOT
OLDER = b"an older file\n"
# Records enough for several blocks of the writer (256 KiB each).
NODES = np.arange(1, 40001, dtype=np.int64)
VALUES = np.linspace(-1e4, 1e4, NODES.size)
# The functions fail_call.c stands in for.
NAMES = ("open", "openat", "fopen", "fdopen", "close", "fclose", "fcntl", "fstat", "stat",
         "lstat", "ftruncate", "fchmod", "fchown", "fsync", "rename", "renameat2", "link",
         "unlink", "mkdir", "read", "pread", "write", "fread", "fwrite", "fflush", "fseeko",
         "lseek")


def values(arrays):
    """The arrays' elements as text (NaN then equals NaN)."""
    return repr([np.asarray(array).tolist() for array in arrays])


def snapshot(folder):
    return {path.name: (path.read_bytes(), stat.S_IMODE(path.lstat().st_mode))
            for path in sorted(folder.iterdir())}


class Runs:
    def __init__(self, library):
        self.library = library
        self.faults = []
        self.runs = 0

    def run(self, action, name=None, call=0, code=INJECTED):
        """action() with the call-th call of name failing: its result or the
        OSError raised, and how often it called each function."""
        self.library.rivlok_fail_call(name.encode() if name else None, call, code)
        try:
            result = action()
        except OSError as error:
            result = error
        counts = {name: self.library.rivlok_call_count(name.encode()) for name in NAMES}
        self.library.rivlok_fail_call(None, 0, 0)
        return result, {name: count for name, count in counts.items() if count}

    def every_call(self, case, action, prepare, outcome, path):
        """Runs action with each of its calls failing in turn; prepare() sets
        the scene and gives what must stay, outcome(result) what must equal
        the plain run's."""
        prepare()
        result, counts = self.run(action)
        if isinstance(result, OSError):
            sys.exit(f"{case}: the plain run failed: {result!r}")
        plain = outcome(result)
        print(f"{case}: calls counted: {counts}")
        for name, count in counts.items():
            for call in range(1, count + 1):
                self.runs += 1
                before = prepare()
                result, _ = self.run(action, name, call)
                what = f"{case}: {name} call {call} failing"
                if not isinstance(result, OSError):
                    if outcome(result) != plain:
                        faults = "the file differs" if isinstance(plain, dict) else "the values differ"
                        self.faults.append(f"{what}: no exception, but {faults}")
                    continue
                if (type(result) is not OSError or result.errno != INJECTED
                        or result.strerror != os.strerror(INJECTED) or result.filename != path):
                    self.faults.append(f"{what}: {result!r} (filename {result.filename!r})")
                if before is not None and snapshot(before[0]) != before[1]:
                    self.faults.append(f"{what}: the folder holds {sorted(snapshot(before[0]))}, "
                                       f"not {sorted(before[1])} as before")


def main():
    if len(sys.argv) != 4:
        sys.exit(f"usage: {sys.argv[0]} LIBRARY SAMPLE WORK")
    library = ctypes.CDLL(sys.argv[1])
    library.rivlok_fail_call.argtypes = [ctypes.c_char_p, ctypes.c_ulong, ctypes.c_int]
    library.rivlok_call_count.argtypes = [ctypes.c_char_p]
    library.rivlok_call_count.restype = ctypes.c_ulong
    sample = str(Path(sys.argv[2]).resolve())
    folder = Path(sys.argv[3]).resolve() / "run"
    runs = Runs(library)

    def read_step():
        with rivlok.TransientFile(sample) as source:
            return source.get_data("POTE", "12.5")

    runs.every_call("reading", read_step, lambda: None,
                    lambda arrays: [array.tolist() for array in arrays], sample)

    # Reads cut short and interrupted: the same values, with no exception.
    def read_series():
        with rivlok.TransientFile(sample) as source:
            return source.get_series("POTE", [1, 5, 12])

    library.rivlok_short_reads.argtypes = [ctypes.c_ulong]
    for action in (read_step, read_series):
        plain, _ = runs.run(action)
        library.rivlok_short_reads(7)
        try:
            cut, counts = runs.run(action)
        except Exception as error:  # a pass cut short may look like any other file
            cut, counts = error, {}
        finally:
            library.rivlok_short_reads(0)
        runs.runs += 1
        if isinstance(plain, Exception) or isinstance(cut, Exception) or counts.get("pread", 0) < 100:
            runs.faults.append(f"short reads, {action.__name__}: {cut!r}, {counts}")
        elif values(cut) != values(plain):
            runs.faults.append(f"short reads, {action.__name__}: the values differ")

    for existing in (False, True):
        def prepare():
            if folder.exists():
                shutil.rmtree(folder)
            folder.mkdir(parents=True)
            if existing:
                (folder / "out.net").write_bytes(OLDER)
                os.chmod(folder / "out.net", 0o640)
            return folder, snapshot(folder)

        runs.every_call("replacing a file" if existing else "a new file",
                        lambda: rivlok.write_net(folder / "out.net", "POTE", NODES, VALUES,
                                                 force=existing),
                        prepare, lambda _: snapshot(folder), str(folder / "out.net"))

    # Another program makes the name between the look and the renaming.
    shutil.rmtree(folder)
    folder.mkdir()
    runs.runs += 1
    failure, _ = runs.run(lambda: rivlok.write_net(folder / "out.net", "POTE", [1], [2.0]),
                          "renameat2", 1, errno.EEXIST)
    if not isinstance(failure, FileExistsError) or failure.filename != str(folder / "out.net"):
        runs.faults.append(f"the name made meanwhile: {failure!r}")
    if snapshot(folder):
        runs.faults.append(f"the name made meanwhile: {sorted(snapshot(folder))} left")

    # A file to replace whose owner the run may not give: the group and the
    # permissions are given all the same.
    (folder / "out.net").write_bytes(OLDER)
    os.chmod(folder / "out.net", 0o640)
    runs.runs += 1
    failure, _ = runs.run(lambda: rivlok.write_net(folder / "out.net", "POTE", [1], [2.0],
                                                   force=True), "fchown", 1, errno.EPERM)
    if failure is not None or snapshot(folder) != {
            "out.net": (b"POTE\r\n      2.000000       1,\r\n", 0o640)}:
        runs.faults.append(f"the owner not given: {failure!r}, {snapshot(folder)}")

    print(f"{runs.runs} runs, each with one call failing")
    for fault in runs.faults:
        print(fault)
    return 1 if runs.faults else 0


if __name__ == "__main__":
    sys.exit(main())
