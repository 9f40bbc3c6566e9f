# What the fault scripts share (sourced, after their arguments are read):
# the verdicts, and the case's own folder with the sample in it.
#   WORK, SAMPLE and EMULATOR (an array) are set by the script.

fail() {
  echo "FAILED: $*"
  exit 1
}
skip() {
  echo "SKIPPED: $*"
  exit 77
}

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
cp "$sample" sample.tra
# A line end in the console: CR LF from the Windows build.
if ((${#emulator[@]})); then nl=$'\r\n'; else nl=$'\n'; fi
