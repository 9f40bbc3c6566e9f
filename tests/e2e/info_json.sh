#!/bin/sh
# rivlok-info's JSON as programs read it: for every source given, and for a
# copy of the first under a name that is not UTF-8, the document must be
# valid UTF-8 JSON that `python3 -m json.tool` takes, with no number beyond
# the range of a double; and the README's pandas line must give numeric
# columns for the numbers.
#   info_json.sh PROGRAM WORK SOURCE...
# Status 77 (skipped) where Debian's python3 is missing.
program=$1
work=$2
shift 2
python=/usr/bin/python3
if ! [ -x "$python" ]; then
  echo "skipped: $python is missing (install python3 and python3-pandas to run this test)"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work" || exit 1
bad="$work/$(printf 'bad-\377.tra')"
cp "$1" "$bad" || exit 1
n=0
for source in "$@" "$bad"; do
  n=$((n + 1))
  "$program" --json "$source" > "$work/$n.json" 2> "$work/$n.err"
  status=$?
  # 1: a source without time steps (a gzip file, garbage), listed all the same.
  if [ "$status" -gt 1 ]; then
    echo "rivlok-info --json '$source' ended with status $status"
    exit 1
  fi
  if ! "$python" -m json.tool "$work/$n.json" > /dev/null; then
    echo "python3 -m json.tool refuses the JSON of '$source'"
    exit 1
  fi
done
"$python" - "$work"/*.json <<'PYTHON' || exit 1
import json
import math
import sys

try:
    import pandas as pd
except ImportError:
    pd = None
    print("pandas check skipped: python3-pandas is not installed")


def refuse(name):
    raise ValueError(f"not JSON: {name}")


def finite(value):
    if isinstance(value, float) and not math.isfinite(value):
        raise ValueError(f"a number beyond the range of a double: {value}")
    if isinstance(value, dict):
        for item in value.values():
            finite(item)
    if isinstance(value, list):
        for item in value:
            finite(item)


numeric = ["line", "records", "node_min", "node_max", "value_min", "value_max",
           "shadowed_by_line", "step_step", "step_time"]
with_blocks = 0
for path in sys.argv[1:]:
    with open(path, encoding="utf-8") as file:
        document = json.load(file, parse_constant=refuse)
    finite(document)
    assert document["format_version"] == 2, path
    if pd is None or not any(step["blocks"] for step in document["steps"]):
        continue
    # The README's line.
    doc = json.load(open(path))
    blocks = pd.json_normalize(doc['steps'], 'blocks', ['step', 'time'], meta_prefix='step_').convert_dtypes()
    for column in numeric:
        # (A column that is null throughout holds no number to type.)
        if blocks[column].notna().any() and not pd.api.types.is_numeric_dtype(blocks[column]):
            sys.exit(f"{path}: column {column} is {blocks[column].dtype}")
    with_blocks += 1
if pd is not None and with_blocks == 0:
    sys.exit("no document with blocks: the pandas check checked nothing")
PYTHON
