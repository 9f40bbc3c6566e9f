#!/usr/bin/env bash
# Builds everything in Release, makes the benchmark files it needs (kept in
# build/bench-data between runs) and prints the table of bench/run_bench.py.
#   bench/run.sh [ROUNDS]      (default 7 timed rounds after one warm-up)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
exec python3 bench/run_bench.py build/bench "${1:-7}"
