"""Times rivlok against `wc -l` and the plain C port on the same files.

Every round runs each command of a case once, in turn, so that the machine's
ups and downs fall on all of them alike; the table shows medians. `dd` with
rivlok's block size shows what reading the file costs at all (the floor for
any program that reads it with read()). Peak resident memory comes from one
more run of each program under `/usr/bin/time -f %M`. The target files of
rivlok and the port are compared byte for byte after every case.
"""

import os
import platform
import statistics
import subprocess
import sys
import time

build = sys.argv[1]
rounds = int(sys.argv[2])
data = os.path.join("build", "bench-data")
os.makedirs(data, exist_ok=True)
rivlok = os.path.join(build, "rivlok")
port = os.path.join(build, "bench", "port")
generator = os.path.join(build, "bench", "make_transient")


def make(name, *arguments):
    path = os.path.join(data, name)
    if not os.path.exists(path):
        print(f"making {path} ...", file=sys.stderr, flush=True)
        subprocess.run([generator, path + ".part", *map(str, arguments)], check=True)
        os.rename(path + ".part", path)
    return path


# about 1 GB: 20000 nodes, 4 data types, 763 ZEIT time steps (0.0 to 381.0)
big = make("big.tra", 20000, 4, 763, 6, 1)
# about 100 MB: the same layout, 76 time steps
mid = make("mid.tra", 20000, 4, 76, 6, 2)
# one time step of one data type with 5,000,000 nodes, node width 8
records = make("records.tra", 5000000, 1, 1, 8, 3)

cases = [
    ("last", big, "DRUK", "381", 20000),
    ("records", records, "POTE", "0", 5000000),
    ("first 1 GB", big, "POTE", "0", 20000),
    ("first 100 MB", mid, "POTE", "0", 20000),
]


def run(command):
    """Wall time in seconds of one run."""
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}")
    return elapsed


def peak_memory(command):
    """Peak resident memory in KiB, as /usr/bin/time measures it."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *command], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True, check=True)
    return int(result.stderr.strip().splitlines()[-1])


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            block_a, block_b = fa.read(1 << 20), fb.read(1 << 20)
            if block_a != block_b:
                return False
            if not block_a:
                return True


def median(values):
    return statistics.median(values)


rows = []
for name, path, type_name, timestep, count in cases:
    out_rivlok = os.path.join(data, "out-rivlok.net")
    out_port = os.path.join(data, "out-port.net")
    commands = {
        "rivlok": [rivlok, path, type_name, timestep, out_rivlok],
        "wc": ["wc", "-l", path],
        "dd": ["dd", f"if={path}", "of=/dev/null", "bs=128K"],
        "port": [port, path, type_name, timestep, out_port],
    }
    times = {key: [] for key in commands}
    for round_number in range(rounds + 1):  # round 0 warms up
        for key, command in commands.items():
            elapsed = run(command)
            if round_number > 0:
                times[key].append(elapsed)
    if not same_bytes(out_rivlok, out_port):
        sys.exit(f"{name}: rivlok and the port wrote different targets")
    memory = {key: peak_memory(commands[key]) for key in ("rivlok", "port")}
    size = os.path.getsize(path)
    r, w, d, p = (median(times[k]) for k in ("rivlok", "wc", "dd", "port"))
    rows.append((name, size, count, r, w, d, p, memory["rivlok"], memory["port"], times["rivlok"]))

print(f"machine: {platform.machine()}, {os.cpu_count()} cores, {platform.platform()}")
print(f"medians of {rounds} interleaved rounds after one warm-up; files in the page cache\n")
print("| case | file | records | rivlok | wc -l | dd (read floor) | port | rivlok/wc -l "
      "| rivlok/port | rivlok MB/s | rivlok records/s | rivlok peak RSS | port peak RSS |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
for name, size, count, r, w, d, p, mem_r, mem_p, _ in rows:
    print(f"| {name} | {size / 1e6:.0f} MB | {count:,} | {r:.3f} s | {w:.3f} s | {d:.3f} s "
          f"| {p:.3f} s | {r / w:.2f} | {r / p:.3f} | {size / 1e6 / r:,.0f} | {count / r:,.0f} "
          f"| {mem_r / 1024:.1f} MiB | {mem_p / 1024:.1f} MiB |")
print()
for name, *_, samples in rows:
    print(f"{name}: rivlok runs " + " ".join(f"{t:.3f}" for t in sorted(samples)))
