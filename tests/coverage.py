#!/usr/bin/python3
"""Line coverage of src/ by the tests, with gcov (part of GCC).

    tests/coverage.py            configure and build the coverage preset, zero
                                 the counts, run its tests, then report
    tests/coverage.py --report   report on the counts the last run left

The report has one row per file under src/ and the total: the lines gcov
counts as code (the lines of a branch not compiled on this system, such as
_WIN32's, are none), the lines no test ran, and the percentage run. A line
compiled into several objects (the programs' core library and its
position-independent copy for the Python module, a header's inline function
in every object that uses it) counts once, as run if any object ran it.

Ends with the status of the tests (0 when all passed), or 1 when there is
nothing to report.
"""

import argparse
import json
import os
import subprocess
import sys
from collections import defaultdict
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "coverage"
SOURCES = ROOT / "src"


def run(*command):
    print("==", " ".join(command), flush=True)
    return subprocess.run(command, cwd=ROOT, check=False).returncode


def build_and_test():
    if run("cmake", "--preset", "coverage") != 0 or run(
            "cmake", "--build", "--preset", "coverage", "-j2") != 0:
        sys.exit("coverage: the build failed")
    for counts in BUILD.rglob("*.gcda"):
        counts.unlink()
    return run("ctest", "--preset", "coverage")


def gcov_reports(objects):
    """gcov's JSON reports for the objects' notes files, a few at a time."""
    for start in range(0, len(objects), 16):
        batch = objects[start:start + 16]
        result = subprocess.run(["gcov", "--json-format", "--stdout", *map(str, batch)],
                                cwd=BUILD, capture_output=True, check=False)
        if result.returncode != 0:
            sys.exit(f"coverage: gcov failed: {result.stderr.decode(errors='replace')}")
        for line in result.stdout.splitlines():
            if line.strip():
                yield json.loads(line)


def merged_lines():
    """For each file under src/: line number -> whether any object ran it."""
    objects = sorted(BUILD.rglob("*.gcno"))
    if not objects:
        sys.exit(f"coverage: no notes files (*.gcno) under {BUILD}: build the coverage preset first")
    lines = defaultdict(dict)
    for report in gcov_reports(objects):
        directory = Path(report.get("current_working_directory", BUILD))
        for entry in report["files"]:
            path = Path(os.path.normpath(directory / entry["file"]))
            if not path.is_relative_to(SOURCES):
                continue
            runs = lines[path.relative_to(ROOT).as_posix()]
            for line in entry["lines"]:
                number = line["line_number"]
                runs[number] = runs.get(number, False) or line["count"] > 0
    return lines


def report(lines, missed_lines):
    width = max(len(name) for name in lines)
    print(f"{'file':<{width}}  {'lines':>6}  {'missed':>6}  {'run':>7}")
    total = missed_total = 0
    for name in sorted(lines):
        runs = lines[name]
        missed = sorted(number for number, ran in runs.items() if not ran)
        total += len(runs)
        missed_total += len(missed)
        percent = 100.0 * (len(runs) - len(missed)) / len(runs) if runs else 100.0
        row = f"{name:<{width}}  {len(runs):>6}  {len(missed):>6}  {percent:>6.1f}%"
        if missed_lines and missed:
            row += "  " + ",".join(map(str, missed))
        print(row)
    percent = 100.0 * (total - missed_total) / total if total else 100.0
    print(f"{'all of src/':<{width}}  {total:>6}  {missed_total:>6}  {percent:>6.1f}%")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--report", action="store_true",
                        help="only report on the counts the last run left")
    parser.add_argument("--missed", action="store_true",
                        help="list the line numbers no test ran")
    arguments = parser.parse_args()
    status = 0 if arguments.report else build_and_test()
    report(merged_lines(), arguments.missed)
    if status != 0:
        print(f"coverage: some tests failed (ctest status {status}): the figures are low", file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())
