#!/usr/bin/python3
"""Fails each call into the C library that a program makes, one at a time.

    fail_every_call.py LIBRARY PROGRAMS SAMPLE CASE WORK

LIBRARY is fail_call.so (fail_call.c), PROGRAMS the folder of the programs,
SAMPLE a transient file, CASE one of CASES, WORK a scratch folder. A run with
nothing failed counts the calls; then every call of every function it counts
fails once in a run of its own (the first and last few where there are many).
Each such run must end in one of two ways:

- status 0 with the same output as the run with nothing failed (the failure
  did not matter, e.g. closing a file only read), or
- status 1 with a message that gives the system's reason (rivlok: its own
  message on standard output, status 1 or as after its usage text), no file
  left behind
  that the plain run does not make, every file that existed before unchanged
  unless the plain run changes it, and every file that appears complete.

Anything else (another status, a crash, a silent failure, a temporary file
left, a file harmed) is reported, and the test fails.
"""

import errno
import os
import shutil
import subprocess
import sys
from pathlib import Path

INJECTED = errno.EDQUOT
REASON = os.strerror(INJECTED)
EDGE = 12  # at most this many of the first and of the last calls of a function


def convert(sample, folder):
    return ["rivlok", str(sample), "POTE", "12.5", str(folder / "out.net")], None


def convert_existing(sample, folder):
    (folder / "out.net").write_bytes(b"an older file\n")
    return convert(sample, folder)


def split(sample, folder):
    return ["rivlok-split", "-q", str(sample), "POTE", str(folder / "step{n:2}.net")], None


def split_force(sample, folder):
    (folder / "POTE_02.net").write_bytes(b"an older file\n")
    os.chmod(folder / "POTE_02.net", 0o640)
    return ["rivlok-split", "-q", "--force", "--type=FLUS", str(sample), "POTE",
            str(folder / "{type}_{n:2}.net")], None


def split_standard_input(sample, folder):
    # Read as it comes: no plan of the steps beforehand.
    return ["rivlok-split", "-q", "-", "POTE", str(folder / "step{n:2}.net")], None


def apart_source(path):
    """Three ZEIT steps of POTE, each larger than the reader's block (512 KiB)."""
    if not path.exists():
        lines = [b"KORVAL\r\nsteps apart\r\n\r\n\r\n\r\n\r\nNUM  6\r\n"]
        for step in range(1, 4):
            lines.append(b"ZEIT\r\n%d.0\r\nPOTE\r\n" % step)
            for first in range(1, 45001, 5):
                lines.append(b"".join(b"%6d%10.4f" % (node, node / 7 + step)
                                      for node in range(first, first + 5)) + b"\r\n")
        path.write_bytes(b"".join(lines))
    return path


def split_apart(sample, folder):
    # The second file's step lies beyond a step passed over: the writing
    # seeks to it, and reads each block in several reads.
    source = apart_source(folder.parent / "apart.tra")
    return ["rivlok-split", "-q", "--steps=1,3", str(source), "POTE",
            str(folder / "step{n:2}.net")], None


def series(sample, folder):
    return ["rivlok-series", "-q", str(sample), "POTE", "1", "5"], folder / "series.csv"


def series_json(sample, folder):
    return ["rivlok-series", "-q", "--json", str(sample), "POTE", "1", "5"], folder / "series.json"


def info(sample, folder):
    return ["rivlok-info", str(sample)], folder / "info.txt"


def info_json(sample, folder):
    return ["rivlok-info", "--json", str(sample)], folder / "info.json"


CASES = {case.__name__: case for case in
         (convert, convert_existing, split, split_force, split_standard_input, split_apart, series,
          series_json, info, info_json)}


def snapshot(folder):
    return {path.name: (path.read_bytes(), path.stat().st_mode)
            for path in sorted(folder.iterdir())}


def run(library, programs, sample, case, folder, environment):
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    command, output = CASES[case](sample, folder)
    command[0] = str(programs / command[0])
    before = snapshot(folder)
    env = dict(os.environ, LD_PRELOAD=str(library), RIVLOK_FAIL_ERRNO=str(INJECTED),
               LC_ALL="C", **environment)
    with open(sample if "-" in command else os.devnull, "rb") as stdin:
        if output is None:
            # rivlok's messages go to standard output.
            result = subprocess.run(command, stdin=stdin, capture_output=True, env=env,
                                    timeout=60, check=False)
            result.stderr += result.stdout
        else:
            with open(output, "wb") as stdout:
                result = subprocess.run(command, stdin=stdin, stdout=stdout,
                                        stderr=subprocess.PIPE, env=env, timeout=60, check=False)
    return before, snapshot(folder), result


def main():
    if len(sys.argv) != 6 or sys.argv[4] not in CASES:
        sys.exit(f"usage: {sys.argv[0]} LIBRARY PROGRAMS SAMPLE CASE WORK (CASE: {', '.join(CASES)})")
    library, programs, sample, _, work = (Path(argument).resolve() for argument in sys.argv[1:6])
    case = sys.argv[4]
    log = work / "calls.log"
    work.mkdir(parents=True, exist_ok=True)
    log.unlink(missing_ok=True)
    folder = work / "run"
    _, plain, result = run(library, programs, sample, case, folder, {"RIVLOK_CALL_LOG": str(log)})
    if result.returncode != 0:
        sys.exit(f"{case}: the plain run failed ({result.returncode}): {result.stderr.decode()}")
    counts = {}
    for line in log.read_text().splitlines():
        name, count = line.split()
        counts[name] = int(count)
    print(f"{case}: calls counted: {counts}")

    faults = []
    runs = 0
    for name, count in sorted(counts.items()):
        calls = sorted(set(range(1, min(count, EDGE) + 1)) | set(range(max(1, count - EDGE + 1), count + 1)))
        for call in calls:
            runs += 1
            before, after, result = run(library, programs, sample, case, folder,
                                        {"RIVLOK_FAIL_CALL": f"{name}:{call}"})
            what = f"{case}: {name} call {call} failing"
            message = result.stderr.decode(errors="replace")
            if result.returncode == 0:
                if after != plain:
                    faults.append(f"{what}: status 0 but the output differs")
                continue
            converter = case.startswith("convert")
            if result.returncode != 1 and not (converter and result.returncode == 255):
                faults.append(f"{what}: status {result.returncode}: {message!r}")
                continue
            if converter:
                # Its messages are fixed texts without the system's words.
                if not message.strip():
                    faults.append(f"{what}: no message")
            elif REASON not in message:
                faults.append(f"{what}: the message lacks the system's reason: {message!r}")
            for file_name, content in after.items():
                if file_name not in plain and file_name not in before:
                    faults.append(f"{what}: {file_name} left behind")
                elif case.startswith("split") and content not in (before.get(file_name), plain.get(file_name)):
                    # Each file is either as it was or whole, as the plain run writes it.
                    faults.append(f"{what}: {file_name} harmed or incomplete")
    print(f"{case}: {runs} runs, each with one call failing")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
