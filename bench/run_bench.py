"""Times rivlok against its floor, `wc -l` and the plain C port on the same files.

Every round runs each command of a case once, in turn, so that the machine's
ups and downs fall on all of them alike; the table shows medians. The floor
(bench/floor.cpp) reads the whole source in 1 MiB blocks with read() and
writes as many bytes as the program under test wrote, in 1 MiB blocks: no
program that reads the file and writes that target through the system's file
API can be faster. Peak resident memory comes from one more run of each
program under `/usr/bin/time -f %M`. Where a case has a port, the target files
of rivlok and the port are compared byte for byte after the case.

A case is one entry of `cases` below: a name, the source file, the number of
records it hands on, the command under test, the file or folder it writes,
and optionally the port's command and the port's target (compared with the
command's target).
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
floor = os.path.join(build, "bench", "floor")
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

# about 31 MB each: 300,000 time steps of one line of POTE, ZEIT labels of ten
# columns, all distinct in one, 1,000 distinct ones in turn in the other
many_labels = make("labels-300000.tra", 5, 1, 300000, 6, 4, "ZEIT")
few_labels = make("labels-1000.tra", 5, 1, 300000, 6, 4, "ZEIT", 1000)

out_rivlok = os.path.join(data, "out-rivlok.net")
out_port = os.path.join(data, "out-port.net")


def converter_case(name, path, type_name, timestep, count):
    return {
        "name": name,
        "source": path,
        "records": count,
        "command": [rivlok, path, type_name, timestep, out_rivlok],
        "target": out_rivlok,
        "port": [port, path, type_name, timestep, out_port],
        "port_target": out_port,
    }


cases = [
    converter_case("last", big, "DRUK", "381", 20000),
    converter_case("records", records, "POTE", "0", 5000000),
    converter_case("first 1 GB", big, "POTE", "0", 20000),
    converter_case("first 100 MB", mid, "POTE", "0", 20000),
]

# The companion programs, each with the yardstick its speed goal names, timed
# in the same rounds: rivlok-info against wc -l; rivlok-split (one type at
# every step) against one rivlok run to the last step, and against the floor
# with and without the writing (their difference is the time to write).
split_folder = os.path.join(data, "split")
os.makedirs(split_folder, exist_ok=True)
cases += [
    {"name": "info 1 GB", "source": big, "records": 763 * 4 * 20000,
     "command": [os.path.join(build, "rivlok-info"), big], "target": None},
    # Distinct labels cost no more than repeated ones: the same file size,
    # the yardstick the file of 1,000 labels (goal: at most 2x).
    {"name": "info 300,000 labels", "source": many_labels, "records": 300000 * 5,
     "command": [os.path.join(build, "rivlok-info"), many_labels], "target": None,
     "yardsticks": {"info 1,000 labels": [os.path.join(build, "rivlok-info"), few_labels]}},
    {"name": "split 1 GB", "source": big, "records": 763 * 20000,
     "command": [os.path.join(build, "rivlok-split"), "--force", big, "POTE",
                 os.path.join(split_folder, "pote_{n}.net")],
     "target": split_folder, "floor_files": os.path.join(data, "split-floor"),
     "yardsticks": {"rivlok last": [rivlok, big, "DRUK", "381", out_rivlok],
                    # no target at all: emptying the floor's last target
                    # would count freeing its pages as reading time
                    "floor read": [floor, big]}},
]
if len(sys.argv) > 3:  # only the cases whose names hold this text
    cases = [case for case in cases if sys.argv[3] in case["name"]]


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


def bytes_written(target):
    """The size of a target file, or of all files in a target folder."""
    if os.path.isdir(target):
        return sum(os.path.getsize(os.path.join(target, name)) for name in os.listdir(target))
    return os.path.getsize(target)


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            block_a, block_b = fa.read(1 << 20), fb.read(1 << 20)
            if block_a != block_b:
                return False
            if not block_a:
                return True


median = statistics.median
rows = []
times_by_case = {}
for case in cases:
    # One run first, to learn how much the floor has to write.
    run(case["command"])
    floor_target = os.path.join(data, "out-floor")
    one_file_floor = [floor, case["source"], floor_target,
                      str(bytes_written(case["target"]) if case["target"] else 0)]
    commands = {
        "rivlok": case["command"],
        "floor": one_file_floor,
        "wc": ["wc", "-l", case["source"]],
    }
    if case.get("floor_files"):
        # The floor of writing the same files as the command, each to a
        # temporary name and renamed onto its own (as the command must), in
        # a folder of their own; one file of all their bytes, apart.
        os.makedirs(case["floor_files"], exist_ok=True)
        commands["floor"] = [floor, case["source"], "--renamed"]
        for name in sorted(os.listdir(case["target"])):
            commands["floor"] += [os.path.join(case["floor_files"], name),
                                  str(os.path.getsize(os.path.join(case["target"], name)))]
        commands["floor one file"] = one_file_floor
    commands.update(case.get("yardsticks", {}))
    if case.get("port"):
        commands["port"] = case["port"]
    times = {key: [] for key in commands}
    for round_number in range(rounds + 1):  # round 0 warms up
        for key, command in commands.items():
            elapsed = run(command)
            if round_number > 0:
                times[key].append(elapsed)
    if case.get("port") and not same_bytes(case["target"], case["port_target"]):
        sys.exit(f"{case['name']}: rivlok and the port wrote different targets")
    times_by_case[case["name"]] = times
    memory = {key: peak_memory(commands[key]) for key in ("rivlok", "port") if key in commands}
    rows.append((case, {key: median(samples) for key, samples in times.items()}, memory,
                 times["rivlok"]))


def seconds(value):
    return "–" if value is None else f"{value:.3f} s"


def ratio(a, b, digits=2):
    return "–" if a is None or b is None else f"{a / b:.{digits}f}"


def mebibytes(kib):
    return "–" if kib is None else f"{kib / 1024:.1f} MiB"


print(f"machine: {platform.machine()}, {os.cpu_count()} cores, {platform.platform()}")
print(f"medians of {rounds} interleaved rounds after one warm-up; files in the page cache\n")
print("| case | file | records | rivlok | floor | wc -l | port | rivlok/floor | rivlok/wc -l "
      "| rivlok/port | rivlok MB/s | rivlok records/s | rivlok peak RSS | port peak RSS |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
for case, m, memory, _ in rows:
    size = os.path.getsize(case["source"])
    r, f, w, p = m["rivlok"], m["floor"], m["wc"], m.get("port")
    print(f"| {case['name']} | {size / 1e6:.0f} MB | {case['records']:,} | {seconds(r)} "
          f"| {seconds(f)} | {seconds(w)} | {seconds(p)} | {ratio(r, f)} | {ratio(r, w)} "
          f"| {ratio(r, p, 3)} | {size / 1e6 / r:,.0f} | {case['records'] / r:,.0f} "
          f"| {mebibytes(memory['rivlok'])} | {mebibytes(memory.get('port'))} |")
print()
for case, *_, samples in rows:
    print(f"{case['name']}: rivlok runs " + " ".join(f"{t:.3f}" for t in sorted(samples)))
print()
for case, *_, samples in rows:
    floors = times_by_case[case["name"]]["floor"]
    per_round = [a / b for a, b in zip(samples, floors)]
    print(f"{case['name']}: rivlok/floor round by round, median {median(per_round):.2f}: "
          + " ".join(f"{x:.2f}" for x in sorted(per_round)))
print()
for case, m, *_ in rows:
    for name, value in ((key, m[key]) for key in m if key not in ("rivlok", "floor", "wc", "port")):
        samples = times_by_case[case["name"]]
        per_round = [a / b for a, b in zip(samples["rivlok"], samples[name])]
        print(f"{case['name']}: {name} {seconds(value)}, command/{name} {ratio(m['rivlok'], value)} "
              f"(median of the rounds' ratios {median(per_round):.2f})")
    if "floor read" in m:
        write_time = m.get("floor one file", m["floor"]) - m["floor read"]
        goal = 2 * m["rivlok last"] + write_time
        print(f"{case['name']}: write time (floor one file - floor read) {seconds(write_time)}; command / "
              f"(2 x rivlok last + write time) {ratio(m['rivlok'], goal)}")
