"""The Python module and rivlok-series against their yardsticks, in the same rounds.

Run by bench/run.sh after bench/run_bench.py (same build, same files), with
Debian's interpreter. Each round runs every command of a case once, in turn;
the table shows medians and the ratios' medians round by round:

  get_data:   rivlok.TransientFile.get_data of the 5,000,000-record block
              (timed in this process, the file open) against rivlok
              converting the same block (its wall time as a process), and
              against pandas: read_fwf of the block's lines and read_csv of
              the net file rivlok writes (whitespace-separated);
  get_series: get_series of 10 nodes over the 1 GB file (in this process)
              and rivlok-series of the same nodes (a process) against
              rivlok-info on the file (a process); rivlok-info and
              rivlok-series also against wc -l on the file. The last lines
              give every reading path against its yardstick.
  dataset:    rivlok.open_dataset of the 1 GB file and loading its last
              step's POTE (in this process) against rivlok converting that
              step (a process); where xarray is installed.

Peak memory: each API call once more in a fresh interpreter, which reports
its peak resident memory before and after the call (VmHWM) and the
bytes of the arrays the call returned; the growth beyond the arrays is what
the reading itself took.

  python_bench.py BUILD ROUNDS [PANDAS_ROUNDS]
"""

import os
import statistics
import subprocess
import sys
import time

build = sys.argv[1]
rounds = int(sys.argv[2])
pandas_rounds = int(sys.argv[3]) if len(sys.argv) > 3 else min(rounds, 3)
sys.path.insert(0, os.path.join(build, "python"))

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

import rivlok  # noqa: E402

data = os.path.join("build", "bench-data")
records = os.path.join(data, "records.tra")  # made by run_bench.py
big = os.path.join(data, "big.tra")
net = os.path.join(data, "out-python-bench.net")
nodes = [1, 2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000, 20000]
median = statistics.median


def process(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def in_process(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def read_fwf():
    # The block's record lines: 8 + 10 columns per record, five to a line.
    specs = [(18 * i + j, 18 * i + j + w) for i in range(5) for j, w in ((0, 8), (8, 10))]
    frame = pd.read_fwf(records, colspecs=specs, header=None, skiprows=10)
    return frame.to_numpy()


def read_csv():
    return pd.read_csv(net, sep=r"\s+", header=None, skiprows=1).to_numpy()


source_records = rivlok.TransientFile(records)
source_big = rivlok.TransientFile(big)
process([os.path.join(build, "rivlok"), records, "POTE", "0", net])
with open(records, "rb") as head:
    lines = head.read(4096).split(b"\n")
    assert lines[9].startswith(b"POTE"), "the block's records begin on line 11"
check_nodes, check_values = source_records.get_data("POTE", "0")
fwf = read_fwf()
assert len(check_nodes) == 5_000_000 and int(fwf[0, 0]) == check_nodes[0]
assert np.array_equal(fwf[:, 1::2].reshape(-1)[:10], check_values[:10])

cases = {
    "get_data 5M": {
        "get_data": lambda: in_process(lambda: source_records.get_data("POTE", "0")),
        "get_data rounded": lambda: in_process(
            lambda: source_records.get_data("POTE", "0", rounded=True)),
        "rivlok": lambda: process([os.path.join(build, "rivlok"), records, "POTE", "0", net]),
        "pandas read_fwf": read_fwf,
        "pandas read_csv": read_csv,
    },
    "get_series 1 GB": {
        "get_series": lambda: in_process(lambda: source_big.get_series("POTE", nodes)),
        "rivlok-series": lambda: process([os.path.join(build, "rivlok-series"), big, "POTE",
                                          *map(str, nodes)]),
        "rivlok-info": lambda: process([os.path.join(build, "rivlok-info"), big]),
        "wc -l": lambda: process(["wc", "-l", big]),
    },
}
try:
    import xarray  # noqa: F401

    last_time = repr(float(source_big.step_times[-1]))  # the labels are distinct
    cases["dataset 1 GB"] = {
        "open_dataset + last step": lambda: in_process(
            lambda: rivlok.open_dataset(big)["POTE"][-1].values),
        "rivlok last step": lambda: process([os.path.join(build, "rivlok"), big, "POTE",
                                             last_time, net]),
    }
except ImportError:
    pass
slow = {"pandas read_fwf", "pandas read_csv"}

results = {}
for name, commands in cases.items():
    times = {key: [] for key in commands}
    for round_number in range(rounds + 1):  # round 0 warms up
        for key, command in commands.items():
            if key in slow and round_number > pandas_rounds:
                continue
            if key in slow:
                start = time.perf_counter()
                command()
                elapsed = time.perf_counter() - start
            else:
                elapsed = command()
            if round_number > 0:
                times[key].append(elapsed)
    results[name] = times

# VmHWM, not getrusage: ru_maxrss survives exec, so it would start at this
# (large) process's peak.
MEMORY_SCRIPT = """
import sys
sys.path.insert(0, sys.argv[1])
import numpy, rivlok
def peak():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
source = rivlok.TransientFile(sys.argv[2])
before = peak()
result = eval(sys.argv[3])
after = peak()
arrays = sum(x.nbytes for x in result if isinstance(x, numpy.ndarray))
print(before, after, arrays)
"""


def memory(path, call):
    out = subprocess.run([sys.executable, "-c", MEMORY_SCRIPT, os.path.join(build, "python"), path,
                          call], capture_output=True, text=True, check=True).stdout.split()
    before, after, arrays = (int(x) for x in out)
    return (after - before) / 1024, arrays / 2**20


print(f"\nPython module and rivlok-series: medians of {rounds} interleaved rounds "
      f"(pandas: {pandas_rounds}) after one warm-up; files in the page cache\n")
for name, times in results.items():
    for key, samples in times.items():
        print(f"{name}: {key} median {median(samples):.3f} s, runs "
              + " ".join(f"{t:.3f}" for t in sorted(samples)))


def per_round(name, a, b):
    pairs = list(zip(results[name][a], results[name][b]))
    values = sorted(x / y for x, y in pairs)
    return f"{a} / {b}: median {median(values):.3f} over {len(values)} rounds (" + " ".join(
        f"{v:.3f}" for v in values) + ")"


print()
print(per_round("get_data 5M", "get_data", "rivlok"))
print(per_round("get_data 5M", "get_data rounded", "rivlok"))
print(per_round("get_data 5M", "get_data", "pandas read_fwf"))
print(per_round("get_data 5M", "get_data", "pandas read_csv"))
print(per_round("get_series 1 GB", "get_series", "rivlok-info"))
print(per_round("get_series 1 GB", "rivlok-series", "rivlok-info"))
if "dataset 1 GB" in results:
    print(per_round("dataset 1 GB", "open_dataset + last step", "rivlok last step"))
# Every reading path against its yardstick, same rounds.
print()
print("reading paths, medians of the rounds' ratios:")
print(per_round("get_data 5M", "get_data", "rivlok"))
print(per_round("get_series 1 GB", "rivlok-info", "wc -l"))
print(per_round("get_series 1 GB", "rivlok-series", "wc -l"))
print(per_round("get_series 1 GB", "get_series", "rivlok-series"))
print()
grown, arrays = memory(records, "source.get_data('POTE', '0')")
print(f"get_data 5M: peak RSS grew by {grown:.1f} MiB for {arrays:.1f} MiB of arrays "
      f"(beyond them: {grown - arrays:.1f} MiB)")
grown, arrays = memory(big, f"source.get_series('POTE', {nodes})[1:]")
print(f"get_series 1 GB: peak RSS grew by {grown:.1f} MiB for {arrays:.3f} MiB of arrays "
      f"(beyond them: {grown - arrays:.1f} MiB)")
series_memory = subprocess.run(["/usr/bin/time", "-f", "%M", os.path.join(build, "rivlok-series"),
                                big, "POTE", *map(str, nodes)], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True, check=True)
print(f"rivlok-series 1 GB: peak RSS {int(series_memory.stderr.split()[-1]) / 1024:.1f} MiB")
