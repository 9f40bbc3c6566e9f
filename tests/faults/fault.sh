#!/usr/bin/env bash
# What the outside world does to a run, each provoked for real and checked
# byte for byte: another process racing for the target's name, closed
# standard descriptors, a file size limit, a full volume, paths longer than
# 260 characters, names beyond ASCII, a source that is a pipe.
#
#   fault.sh CASE RIVLOK WORK SAMPLE EXPECTED [EMULATOR...]
#
# CASE      the fault (see the cases below)
# RIVLOK    the program; EMULATOR, if given, is put in front of it (Wine)
# WORK      a folder of this case's own, emptied first
# SAMPLE    samples/sample.tra; EXPECTED its POTE 12.5 conversion
# Ends with 0 when the program behaved, 77 when the case cannot run here
# (it says why), 1 otherwise.
set -u
case_name=$1 rivlok=$2 work=$3 sample=$4 expected=$5
shift 5
emulator=("$@")

# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
# The bytes of two files must be the same.
same() {
  cmp -s "$1" "$2" || fail "$3: $(od -c "$2" | head -n 5)"
}

# Runs the program with standard input at its end: its exit status in status,
# its standard output in console (every byte); standard error must be empty.
run() {
  "${emulator[@]}" "$rivlok" "$@" </dev/null >console.txt 2>errors.txt
  status=$?
  console=$(
    cat console.txt
    echo .
  )
  console=${console%.}
  [[ ! -s errors.txt ]] || fail "standard error: $(head -c 300 errors.txt)"
}
# The console and the status must be as expected.
expect() {
  [[ $console == "$1" && $status == "$2" ]] ||
    fail "status $status (expected $2), console: $(printf '%q' "$console")"
}

# A source whose target is 7.5 KB: more than the C library's own buffer, so
# that one part of it is written while the program converts and the rest only
# when the target is closed.
many_records() {
  printf '1\n2\n3\n4\n5\n6\n7\nZEIT\n12.5\nPOTE\n'
  for ((i = 1; i <= 300; ++i)); do printf '%6d%10.3f\n' "$i" "$i.5"; done
}

case $case_name in

  race)
    # A second process swaps the target's name, as fast as it can, between a
    # symbolic link to another file and one to the source. Whatever the
    # moment, the source keeps its bytes. The target is named through 1,500
    # "./" so that every look-up of the name takes a while: a program that
    # checks the name and then opens it leaves a window wide enough to be hit
    # within some 100 runs. Bounded: 400 runs or 40 s.
    cp sample.tra original.tra
    : >other.net
    python3 -c '
import os
while True:
    for to in ("other.net", "sample.tra"):
        os.symlink(to, "swap.tmp")
        os.replace("swap.tmp", "target.net")
' &
    swapper=$!
    trap 'kill "$swapper" 2>/dev/null' EXIT
    slow=$(printf './%.0s' {1..1500})target.net
    IFS= read -r first_line <original.tra
    deadline=$((SECONDS + 40))
    runs=0
    while ((runs < 400 && SECONDS < deadline)); do
      "${emulator[@]}" "$rivlok" sample.tra POTE 12.5 "$slow" </dev/null >/dev/null 2>&1
      ((runs += 1))
      IFS= read -r line <sample.tra  # a cheap look after each run
      [[ $line == "$first_line" ]] || break
    done
    kill "$swapper"
    wait "$swapper" 2>/dev/null
    cmp -s original.tra sample.tra || fail "run $runs changed the source: $(od -c sample.tra | head -n 3)"
    echo "$runs runs, the source untouched"
    ;;

  closed_descriptors)
    # Standard input and output closed: the files opened next must not take
    # their numbers, or a long message would land in the target.
    timestep=$(printf 'x%.0s' {1..9000})
    "${emulator[@]}" "$rivlok" sample.tra POTE "$timestep" out.net <&- >&- 2>errors.txt
    status=$?
    ((status == 1)) || fail "status $status, expected 1"
    printf 'POTE\r\n' >expected.net
    same expected.net out.net "the target holds more than its header"
    [[ ! -s errors.txt ]] || fail "standard error: $(head -c 300 errors.txt)"
    ;;

  file_size_limit)
    # A file size limit below the target's size: an ordinary write error,
    # reported, not the end of the process by a signal.
    # The limit leaves room for what a coverage build writes at exit; the
    # target (about 500 KB) is well beyond it.
    {
      printf '1\n2\n3\n4\n5\n6\n7\nZEIT\n12.5\nPOTE\n'
      awk 'BEGIN { for (i = 1; i <= 20000; ++i) printf "%6d%10.3f\n", i, i + 0.5 }'
    } >many.tra
    (
      ulimit -f 256  # KiB
      run many.tra POTE 12.5 out.net
      expect "${nl}Unable to write file <out.net>?!${nl}" 1
    ) || exit 1
    ;;

  full_volume | nearly_full_volume)
    # A small volume mounted for the test (RIVLOK_FULL_VOLUME, a tmpfs of
    # 64 KiB), filled up: the writes fail, and the run must say so. On a full
    # volume even the sample's small target fails (written only when it is
    # closed); with 4 KiB free, a 7.5 KB target is cut.
    volume=${RIVLOK_FULL_VOLUME:-}
    [[ -n $volume && -d $volume ]] ||
      skip "no small volume to fill (RIVLOK_FULL_VOLUME is not set; .ci/run mounts one where mounting is permitted)"
    folder=$(mktemp -d "$volume/fault.XXXXXX") || fail "cannot make a folder on $volume"
    trap 'rm -rf "$folder"' EXIT
    source=sample.tra
    if [[ $case_name == nearly_full_volume ]]; then
      many_records >many.tra
      source=many.tra
    fi
    # Fill the volume up, then give back what should stay free.
    dd if=/dev/zero of="$folder/filler" bs=1024 2>/dev/null
    if [[ $case_name == nearly_full_volume ]]; then
      truncate -s -4096 "$folder/filler" || fail "cannot free 4 KiB"
    fi
    run "$source" POTE 12.5 "$folder/out.net"
    expect "${nl}Unable to write file <$folder/out.net>?!${nl}" 1
    ;;

  long_paths)
    # Paths longer than 260 characters, relative and absolute: the
    # conversion works, and the source named as the target survives.
    folder=.
    for ((i = 0; i < 14; ++i)); do folder+=/folder_of_twenty_ch; done
    mkdir -p "$folder"
    cp sample.tra "$folder/sample.tra"
    long=$folder/sample.tra
    ((${#long} > 260)) || fail "path of only ${#long} characters"
    run "$long" POTE 12.5 "$folder/out.net"
    expect "" 0
    same "$expected" "$folder/out.net" "the target of long paths"
    run "$long" POTE 12.5 "$long"
    [[ $console == "${nl}Target file <$long> is the source file?!${nl}"* && $status == 255 ]] ||
      fail "status $status, console: $console"
    same sample.tra "$long" "the source named as the target"
    # The source by a short symbolic link, the target by the long path.
    ln -s "$long" short.tra
    run short.tra POTE 12.5 "$long"
    [[ $console == "${nl}Target file <$long> is the source file?!${nl}"* && $status == 255 ]] ||
      fail "status $status, console: $console"
    same sample.tra "$long" "the source named as the target, by a link"
    if ((${#emulator[@]})); then
      # The extended spelling of the same file (Wine's drive Z: is /).
      extended="\\\\?\\Z:${PWD//\//\\}\\${long:2}"
      extended=${extended//\//\\}
      run "$long" POTE 12.5 "$extended"
      [[ $console == "${nl}Target file <$extended> is the source file?!${nl}"* && $status == 255 ]] ||
        fail "status $status, console: $console"
      same sample.tra "$long" "the source named as the target, in its extended spelling"
    fi
    ;;

  pipe_source)
    # The source through a pipe: a compressed file, unpacked on the way.
    gzip -c sample.tra >sample.tra.gz
    run <(zcat sample.tra.gz) POTE 12.5 out.net
    expect "" 0
    same "$expected" out.net "the target of a piped source"
    ;;

  non_ascii_paths)
    # Names beyond ASCII, in the files and in the messages (UTF-8 bytes when
    # the console is redirected).
    name="Grundwasser ä ½ 水 😀.tra"
    cp sample.tra "$name"
    run "$name" POTE 12.5 "Ergebnis ö.net"
    expect "" 0
    same "$expected" "Ergebnis ö.net" "the target of non-ASCII names"
    run "$name" POTE 12.5 "fehlt ö/Ergebnis.net"
    [[ $console == "${nl}Unable to open file <fehlt ö/Ergebnis.net>. Maybe it's locked by another program?!${nl}"* &&
      $status == 255 ]] || fail "status $status, console: $console"
    run "$name" POTE 99 "Ergebnis ö.net"
    expect "${nl}Unable to find time step <99>?!${nl}" 1
    ;;

  *)
    fail "no case $case_name"
    ;;
esac
exit 0
