#!/usr/bin/env bash
# Whether two builds of vantrel-sim write the same files: a restructuring of the stand-in must
# leave every race log, save, world dump, render and message as it was.
#
#   tests/same_outputs/same_outputs.sh fly BUILD_BIN OUT [SIMULATOR_FILES]
#       flies the demo as the demo target does (with its report), every scenario of
#       addon/Scenarios/Vantrel with --save, --world and --render, the demo's save flown again, a
#       ghost of the demo's first race, and, when SIMULATOR_FILES is given, every scenario of its
#       Scenarios/ folder; each in a fresh folder of OUT laid out by `vantrel-sim init`.
#   tests/same_outputs/same_outputs.sh compare OUT_A OUT_B
#       compares the two trees file by file and says how many files matched.
#
# What differs between two runs of one build is taken out before the comparison: the local time
# in race log names and texts (the plug-in stamps them with the clock), the folder each run flew
# in, and the wall-clock figures of the run's first lines. Everything else must match byte for
# byte. Two races started in one second share a stamp and the second gets "_2"; a run that
# crosses a second between them names its logs otherwise, so a difference in log names alone is
# worth a second run before it is believed.
set -euo pipefail

usage() {
  sed -n '2,12p' "$0" >&2
  exit 2
}

# One case: a fresh folder, one command in it, its exit code and messages kept beside its files.
fly_case() {
  local sim=$1 dir=$2
  shift 2
  "$sim" init "$dir" >/dev/null
  local code=0
  (cd "$dir" && "$sim" "$@" >"$dir/stdout.txt" 2>"$dir/stderr.txt") || code=$?
  echo "$code" >"$dir/exit.txt"
}

# What init laid out is the build's, not the run's: only the run's own files stay.
strip_layout() {
  rm -rf "$1/Modules" "$1/Config" "$1/.vantrel-sim-init"  # the last: init's record of the build's files
  find "$1/checkpoints" -maxdepth 1 -name '*.chkpt' -delete
  find "$1/Scenarios" -name '*.scn' ! -name '*(saved)*' ! -name 'resumed.scn' -delete
  find "$1/Scenarios" -type d -empty -delete
}

fly() {
  [[ $# -ge 2 ]] || usage
  local bin out stock
  bin=$(cd "$1" && pwd)
  mkdir -p "$2"
  out=$(cd "$2" && pwd)
  stock=${3:-}
  local sim=$bin/vantrel-sim
  [[ -x $sim ]] || { echo "no vantrel-sim in $bin" >&2; exit 2; }
  rm -rf "${out:?}"/*

  # The demo, as cmake/Demo.cmake flies it, then its report.
  local demo=$out/demo
  fly_case "$sim" "$demo" run "Scenarios/Vantrel/Habana Sprint.scn" --render renders \
    --save "Scenarios/Vantrel/Habana Sprint (saved).scn" --world world.json
  (cd "$demo" && "$sim" report checkpoints/logs --html race-report.html >report-stdout.txt 2>report-stderr.txt) ||
    echo "report failed" >>"$demo/report-stderr.txt"

  # The save read back and flown on: the reader and writer meet.
  local again=$out/demo-save-flown
  "$sim" init "$again" >/dev/null
  cp "$demo/Scenarios/Vantrel/Habana Sprint (saved).scn" "$again/Scenarios/resumed.scn"
  local code=0
  (cd "$again" && "$sim" run Scenarios/resumed.scn --render renders --save saved.scn --world world.json \
    >stdout.txt 2>stderr.txt) || code=$?
  echo "$code" >"$again/exit.txt"

  # A ghost of the demo's first race beside GL-01.
  local ghost=$out/demo-ghost first
  "$sim" init "$ghost" >/dev/null
  first=$(cd "$demo/checkpoints/logs" && ls -- *.html | grep -v '_2\.html$' | head -n 1)
  cp "$demo/checkpoints/logs/$first" "$ghost/checkpoints/logs/recorded.html"
  code=0
  (cd "$ghost" && "$sim" run "Vantrel/Habana Sprint" --ghost checkpoints/logs/recorded.html --render renders \
    --save saved.scn --world world.json >stdout.txt 2>stderr.txt) || code=$?
  echo "$code" >"$ghost/exit.txt"

  local scn name
  for scn in "$bin"/../root/Scenarios/Vantrel/*.scn; do
    name=$(basename "$scn" .scn)
    fly_case "$sim" "$out/addon-${name// /_}" run "Scenarios/Vantrel/$name.scn" --render renders \
      --save saved.scn --world world.json
  done
  if [[ -n $stock ]]; then
    for scn in "$stock"/Scenarios/*.scn; do
      name=$(basename "$scn" .scn)
      fly_case "$sim" "$out/stock-${name// /_}" run "$scn" --render renders --save saved.scn --world world.json
    done
  fi
  for dir in "$out"/*/; do strip_layout "${dir%/}"; done
  echo "flew $(find "$out" -mindepth 1 -maxdepth 1 -type d | wc -l) cases into $out:" \
    "$(find "$out" -type f | wc -l) files"
}

# A copy of a tree with what differs between runs taken out (see the top of this file).
normalised() {
  local from=$1 to=$2
  local stamp='[0-9]{1,2}-[0-9]{1,2}-[0-9]{4} [0-9]{1,2}-[0-9]{1,2}-[0-9]{1,2}'
  mkdir -p "$to"
  (cd "$from" && find . -type f -print0) | while IFS= read -r -d '' file; do
    local target
    target=$(sed -E "s/$stamp/LOCAL-TIME/g" <<<"$file")
    mkdir -p "$to/$(dirname "$target")"
    sed -E -e "s/$stamp/LOCAL-TIME/g" -e "s#$from/[^/ ]*#RUN-FOLDER#g" \
      -e 's/^(Flew .*) in [0-9.]+ s, [0-9.]+ simulated/\1 in WALL s, RATE simulated/' \
      -e 's/^Whole process: [0-9.]+ s, [0-9.]+ simulated/Whole process: WALL s, RATE simulated/' \
      "$from/$file" >"$to/$target"
  done
}

compare() {
  [[ $# -eq 2 ]] || usage
  local a b
  a=$(cd "$1" && pwd)
  b=$(cd "$2" && pwd)
  work=$(mktemp -d)
  trap 'rm -rf "${work:-}"' EXIT
  normalised "$a" "$work/a"
  normalised "$b" "$work/b"
  local files
  files=$(find "$work/a" -type f | wc -l)
  if diff -rq "$work/a" "$work/b" >"$work/differ.txt"; then
    echo "same: $files files in $(find "$work/a" -mindepth 1 -maxdepth 1 -type d | wc -l) cases"
  else
    sed "s#$work/[ab]/##g" "$work/differ.txt"
    diff -r "$work/a" "$work/b" | cut -c1-200 | head -n 40
    echo "different: $(wc -l <"$work/differ.txt") of $files files" >&2
    exit 1
  fi
}

case ${1:-} in
  fly) shift; fly "$@" ;;
  compare) shift; compare "$@" ;;
  *) usage ;;
esac
