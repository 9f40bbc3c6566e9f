#!/usr/bin/env bash
# What the outside world does to rivlok-split, provoked for real: runs
# interrupted and killed half-way, two runs at once on one pattern, names and
# the source changed by another program while the files are written, a full
# volume. Every file under a final name must be one complete step, byte for
# byte what rivlok writes for it.
#
#   split_fault.sh CASE SPLIT RIVLOK WORK SAMPLE [EMULATOR...]
#
# Ends with 0 when the program behaved, 77 when the case cannot run here
# (it says why), 1 otherwise.
set -u
case_name=$1 split=$2 rivlok=$3 work=$4 sample=$5
shift 5
emulator=("$@")

# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

steps=4
# A source of $steps ZEIT steps 1, 2, ... of POTE with $1 records each, the
# values shifted by $2, so that two sources give different files.
make_source() {
  awk -v records="$1" -v shift="$2" -v steps="$steps" 'BEGIN {
    printf "KORVAL\nfault test\n\n\n\n\nNUM  6\n"
    for (s = 1; s <= steps; ++s) {
      printf "ZEIT\n%d\nPOTE\n", s
      for (r = 1; r <= records; ++r) {
        printf "%6d%10.4f", r, (r % 1000) / 7 + shift + s
        if (r % 5 == 0 || r == records) printf "\n"
      }
    }
  }'
}

# What rivlok writes for each step of a source: reference files $2.1, $2.2 ...
references() {
  for ((s = 1; s <= steps; ++s)); do
    "${emulator[@]}" "$rivlok" "$1" POTE "$s" "$2.$s" </dev/null >/dev/null ||
      fail "rivlok $1 POTE $s"
  done
}

# Every final file is one complete step of the earlier or the later source.
check_files() {
  for ((s = 1; s <= steps; ++s)); do
    local name
    name=$(printf 'p%06d' "$s")
    [[ -e $name ]] || fail "$1: $name is gone"
    cmp -s "$name" "old.$s" || cmp -s "$name" "new.$s" ||
      fail "$1: $name is neither step $s of the earlier nor of the later source ($(wc -c <"$name") bytes)"
  done
}

case $case_name in

  interrupt)
    # A --force run re-writing every file from a slow pipe, stopped at a
    # random moment by SIGINT, SIGTERM or SIGKILL. Bounded: 24 runs or 90 s.
    # The pipe takes at least 1.5 s, longer than the latest stop (0.9 s),
    # so that a fast machine does not finish the run before its signal.
    make_source 60000 0 >old.tra
    make_source 60000 500 >new.tra
    references old.tra old
    references new.tra new
    "$split" old.tra POTE p{n} </dev/null || fail "the first run"
    check_files "after the first run"
    set -m  # background runs of their own, which SIGINT reaches
    deadline=$((SECONDS + 90))
    runs=0 interrupted=0
    signals=(INT TERM KILL)
    while ((runs < 24 && SECONDS < deadline)); do
      signal=${signals[runs % 3]}
      python3 -c '
import sys, time
data = open(sys.argv[1], "rb").read()
pause = 1.5 / (len(data) // 32768 + 1)
for i in range(0, len(data), 32768):
    sys.stdout.buffer.write(data[i:i + 32768])
    sys.stdout.buffer.flush()
    time.sleep(pause)
' new.tra 2>/dev/null | "$split" --force /dev/stdin POTE p{n} 2>errors.txt &
      pid=$!
      sleep "0.$((RANDOM % 9 + 1))"
      kill -s "$signal" "$pid" 2>/dev/null && ((interrupted += 1))
      wait "$pid"
      status=$?
      ((runs += 1))
      check_files "run $runs, SIG$signal"
      leftovers=$(find . -maxdepth 1 -name '.rivlok-split-*.part' | wc -l)
      if [[ $signal != KILL ]] && ((leftovers != 0)); then
        fail "run $runs: SIG$signal (status $status) left a temporary file"
      fi
      # After SIGKILL the leftover is known by its name.
      rm -f ./.rivlok-split-*.part
      # The program's own messages (a sanitizer's run-time may speak when
      # its process is stopped by a signal; that is not the program's).
      ! grep -q '^rivlok-split:' errors.txt || fail "run $runs: $(head -c 300 errors.txt)"
      # Back to the earlier files now and then, so that a kill meets both.
      if ((runs % 2 == 0)); then
        "$split" --force old.tra POTE p{n} </dev/null || fail "the earlier source again"
      fi
    done
    ((interrupted >= runs / 2)) || fail "only $interrupted of $runs runs were interrupted"
    echo "$runs runs, $interrupted interrupted, every file a complete step"
    ;;

  concurrent)
    # Two --force runs at once on one pattern. Bounded: 10 rounds.
    make_source 20000 0 >old.tra
    make_source 20000 500 >new.tra
    references old.tra old
    references new.tra new
    for ((round = 1; round <= 10; ++round)); do
      "${emulator[@]}" "$split" --force old.tra POTE p{n} </dev/null 2>errors_old.txt &
      first=$!
      "${emulator[@]}" "$split" --force new.tra POTE p{n} </dev/null 2>errors_new.txt &
      second=$!
      wait "$first" || fail "round $round: the first run: $(cat errors_old.txt)"
      wait "$second" || fail "round $round: the second run: $(cat errors_new.txt)"
      check_files "round $round"
      [[ -z $(find . -maxdepth 1 -name '.rivlok-split-*') ]] || fail "round $round: a temporary file is left"
    done
    echo "10 rounds, every file a complete step"
    ;;

  progress)
    # Under a terminal, a run from a slow pipe shows its progress line as it
    # goes and ends with the summary; the same run without one shows neither.
    command -v script >/dev/null || skip "no script(1) to give the run a terminal"
    make_source 60000 0 >old.tra
    slow='python3 -c "
import sys, time
data = open(sys.argv[1], \"rb\").read()
for i in range(0, len(data), 32768):
    sys.stdout.buffer.write(data[i:i + 32768]); sys.stdout.buffer.flush(); time.sleep(0.01)
" old.tra'
    script -qc "$slow | '$split' /dev/stdin POTE p{n}" /dev/null </dev/null >terminal.txt ||
      fail "the run under a terminal: $(tail -c 300 terminal.txt)"
    python3 - terminal.txt <<'CHECK' || fail "the terminal showed: $(tail -c 400 terminal.txt | od -c | tail -n 12)"
import re, sys
text = open(sys.argv[1], "rb").read().decode()
frames = [f for f in text.split("\r") if f.strip()]
lines = [f for f in frames if re.match(r"rivlok-split: \d+ MB read, step \d+", f)]
assert len(lines) >= 5, f"{len(lines)} progress lines"
assert frames[-1].strip() == "" or re.match(
    r"rivlok-split: wrote 4 files, 240000 records, [0-9.]+ MB in [0-9.]+ s\n?$",
    frames[-1].lstrip()), repr(frames[-1])
CHECK
    for ((s = 1; s <= steps; ++s)); do rm "$(printf 'p%06d' "$s")"; done
    eval "$slow" | "$split" /dev/stdin POTE p{n} 2>errors.txt
    [[ ! -s errors.txt ]] || fail "without a terminal: $(head -c 300 errors.txt)"
    ;;

  meanwhile)
    # Another program acts on the names while a step's file is being written
    # (from a pipe, held half-way until the temporary file is there; from a
    # file, the run stopped then): a file or folder made under the final
    # name, the temporary file removed, the source grown or cut short. Each is
    # said, and no file is left under a final name but what was there.
    header=$'KORVAL\nfault test\n\n\n\n\nNUM  6\nZEIT\n1\nPOTE\n'
    records() { yes '     1       1.0' | head -n "$1"; }
    pending() { compgen -G '.rivlok-split-*.part' >/dev/null; }
    wait_for_pending() {
      local deadline=$((SECONDS + 20))
      until pending; do
        ((SECONDS < deadline)) || fail "$1: no temporary file appeared"
      done
    }
    # $1: what to do meanwhile; $2: the expected message; the rest: options.
    from_pipe() {
      local act=$1 expected=$2
      shift 2
      rm -rf p000001 feed ./.rivlok-split-*.part
      mkfifo feed
      "${emulator[@]}" "$split" "$@" feed POTE p{n} </dev/null 2>errors.txt &
      local pid=$!
      exec 3>feed
      # More than one block of the reader (512 KiB): the first is read and
      # its records written while the rest is held back.
      { printf '%s' "$header" && records 40000; } >&3
      wait_for_pending "$act"
      eval "$act"
      records 10 >&3
      exec 3>&-
      wait "$pid"
      local status=$?
      [[ $status == 1 && $(cat errors.txt; echo .) == "rivlok-split: $expected$nl." ]] ||
        fail "$act: status $status, standard error: $(head -c 300 errors.txt)"
      ! pending || fail "$act: a temporary file is left"
    }
    from_pipe 'echo other >p000001' \
      "'p000001' exists (--force replaces it); made by another program meanwhile"
    [[ $(cat p000001) == other ]] || fail "the file made meanwhile was replaced"
    from_pipe 'mkdir p000001' \
      "'p000001' is not a regular file (a link, folder or device); nothing written to it" --force
    [[ -d p000001 ]] || fail "the folder made meanwhile is gone"
    from_pipe 'rm ./.rivlok-split-*.part' "cannot name 'p000001': No such file or directory"
    [[ ! -e p000001 ]] || fail "a file was named after its temporary file was removed"
    from_pipe 'rm ./.rivlok-split-*.part' "cannot name 'p000001': No such file or directory" --force
    [[ ! -e p000001 ]] || fail "a file was named after its temporary file was removed (--force)"

    # From a file: every name is made before the first is written; a step
    # more, or fewer, when the files are written is a source that changed,
    # and a file is given its name only when its block was read whole from
    # the source as it was.
    # $1: the change; $2: the files expected afterwards; $3: "last" for a
    # source whose last step is the long one, the only one written, else the
    # second step's type (POTE when not given).
    from_file() {
      rm -rf p00000* ./.rivlok-split-*.part
      local steps=()
      if [[ ${3:-} == last ]]; then
        { printf '%s' "$header" && records 5 && printf 'ZEIT\n2\nPOTE\n' && records 400000; } >grown.tra
        steps=(--steps 2)
      else
        { printf '%s' "$header" && records 400000 && printf 'ZEIT\n2\n%s\n' "${3:-POTE}" &&
          records 5; } >grown.tra
      fi
      "${emulator[@]}" "$split" "${steps[@]}" grown.tra POTE p{n} </dev/null 2>errors.txt &
      local pid=$!
      wait_for_pending "$1"
      kill -STOP "$pid"
      eval "$1"
      kill -CONT "$pid"
      wait "$pid"
      local status=$?
      [[ $status == 1 && $(cat errors.txt; echo .) == "rivlok-split: 'grown.tra' changed while it was read$nl." ]] ||
        fail "$1: status $status, standard error: $(head -c 300 errors.txt)"
      ! pending || fail "$1: a temporary file is left"
      [[ $(echo p00000*) == "$2" ]] || fail "$1: the files are $(echo p00000*)"
    }
    # Bytes of grown.tra from the end, the last $1 replaced by $2 (as printf
    # reads them, of one length): rewritten in place, its size kept.
    rewrite() {
      python3 -c '
import sys
old, new = (text.encode().decode("unicode_escape").encode("latin-1") for text in sys.argv[1:3])
assert len(old) == len(new)
with open("grown.tra", "r+b") as source:
    at = source.read().rindex(old)
    source.seek(at)
    source.write(new)
' "$1" "$2"
    }
    # Grown while the first step is written: its block is whole, but the
    # source is not the one the names were made from; no file is named.
    from_file "printf 'ZEIT\n3\nPOTE\n     1       3.0\n' >>grown.tra" "p00000*"
    # Cut short in the first step: its file would hold only what was read.
    from_file "truncate -s 200000 grown.tra" "p00000*"
    # Records added to the last step while it is written: its file would hold
    # more than the step had.
    from_file "records 1000 >>grown.tra" "p00000*" last
    # Rewritten in place, its size kept, while the first step is written: that
    # step's file is named (its block was read whole from the source as it
    # was); then the second step is not where it was, or holds a block of the
    # type that it did not hold.
    from_file "rewrite 'ZEIT\\n2\\nPOTE\\n     1       1.0\\n' 'X\\nZEIT\\n2\\nPOTE\\n     1     1.0\\n'" \
      "p000001"
    from_file "rewrite 'FLUS' 'POTE'" "p000001" FLUS
    ;;

  out_of_memory)
    # A source of a million steps under a limit of 64 MiB of address space
    # (ulimit -v): the table of names outgrows it in the naming pass. The
    # run says so in its own words and ends with status 1, no file written.
    limit=65536
    make_source 1 0 >small.tra
    (ulimit -v "$limit" && exec "${emulator[@]}" "$split" small.tra POTE s{n} </dev/null >/dev/null 2>errors.txt) ||
      skip "rivlok-split cannot run under ulimit -v $limit here (a sanitizer's run-time, an emulator): $(head -c 200 errors.txt)"
    awk 'BEGIN {
      printf "KORVAL\nfault test\n\n\n\n\nNUM  6\n"
      for (s = 1; s <= 1000000; ++s) printf "ZEIT\n%d\nPOTE\n", s
    }' >many.tra
    (ulimit -v "$limit" && exec "${emulator[@]}" "$split" many.tra POTE p{n} </dev/null >console.txt 2>errors.txt)
    status=$?
    [[ $status == 1 && $(wc -l <errors.txt) == 1 && $(cat errors.txt) == "rivlok-split: out of memory: "* ]] ||
      fail "status $status, standard error: $(head -c 300 errors.txt)"
    [[ ! -s console.txt ]] || fail "standard output: $(head -c 300 console.txt)"
    [[ -z $(find . -maxdepth 1 -name 'p*') ]] || fail "files were written: $(find . -maxdepth 1 -name 'p*' | head -n 3)"
    ;;

  full_volume)
    # A full volume (RIVLOK_FULL_VOLUME, a tmpfs of 64 KiB): the write fails,
    # the run says why in the system's words, and leaves no file behind.
    volume=${RIVLOK_FULL_VOLUME:-}
    [[ -n $volume && -d $volume ]] ||
      skip "no small volume to fill (RIVLOK_FULL_VOLUME is not set; .ci/run mounts one where mounting is permitted)"
    folder=$(mktemp -d "$volume/split.XXXXXX") || fail "cannot make a folder on $volume"
    trap 'rm -rf "$folder"' EXIT
    dd if=/dev/zero of="$folder/filler" bs=1024 2>/dev/null
    "${emulator[@]}" "$split" sample.tra POTE "$folder/p{n}" </dev/null >console.txt 2>errors.txt
    status=$?
    expected="rivlok-split: cannot write '$folder/p000001': No space left on device$nl"
    [[ $status == 1 && $(cat errors.txt; echo .) == "$expected." ]] ||
      fail "status $status, standard error: $(printf '%q' "$(cat errors.txt)")"
    [[ ! -s console.txt ]] || fail "standard output: $(head -c 300 console.txt)"
    leftovers=$(find "$folder" -mindepth 1 ! -name filler)
    [[ -z $leftovers ]] || fail "left behind: $leftovers"
    ;;

  *)
    fail "no case $case_name"
    ;;
esac
exit 0
