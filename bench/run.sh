#!/usr/bin/env bash
# Builds everything in Release, makes the benchmark files it needs (kept in
# build/bench-data between runs) and prints the table of bench/run_bench.py,
# then the Python module's and rivlok-series's figures (bench/python_bench.py).
#   bench/run.sh [ROUNDS]      (default 7 timed rounds after one warm-up)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
python3 bench/run_bench.py build/bench "${1:-7}"
# The Python module and rivlok-series, where the module is built (Debian's
# interpreter, which has numpy and pandas).
if [[ -d build/bench/python/rivlok ]]; then
  /usr/bin/python3 bench/python_bench.py build/bench "${1:-7}"
fi
