#!/usr/bin/env bash
# Runs the libFuzzer targets of the fuzz build side by side for SECONDS each (default 600).
# Working corpora grow in build/fuzz/work/<target> (seeded from fuzz/corpus/<target>), findings
# land in build/fuzz/findings/<target>/, and each run's output in build/fuzz/logs/<target>.log.
#   fuzz/run.sh [SECONDS] [TARGET...]      (after: cmake --workflow --preset fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(track_file scenario_block track_name mfd_controls class_file sim_scenario race_log track_check pos_file
           best_times)
fi

# Absolute paths: the targets work in a scratch folder of their own.
here=$(pwd)
out=$here/build/fuzz
mkdir -p "$out/logs"
pids=()
for t in "${targets[@]}"; do
  exe="$out/bin/fuzz_$t"
  [ -x "$exe" ] || { echo "no $exe: build the fuzz preset first" >&2; exit 2; }
  mkdir -p "$out/work/$t" "$out/findings/$t"
  args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
        -artifact_prefix="$out/findings/$t/")
  [ -f "fuzz/dict/$t.dict" ] && args+=(-dict="$here/fuzz/dict/$t.dict")
  echo "fuzz_$t for ${seconds}s"
  # The CPU time each run took goes to build/fuzz/logs/<target>.cpu (user and system seconds).
  timer=()
  [ -x /usr/bin/time ] && timer=(/usr/bin/time -o "$out/logs/$t.cpu" -f "%U %S")
  "${timer[@]}" "$exe" "${args[@]}" "$out/work/$t" "$here/fuzz/corpus/$t" > "$out/logs/$t.log" 2>&1 < /dev/null &
  pids+=($!)
done

status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "fuzz_${targets[$i]}: a finding, see $out/logs/${targets[$i]}.log and $out/findings/${targets[$i]}/"
    status=1
  fi
done
for t in "${targets[@]}"; do
  cpu=$( [ -f "$out/logs/$t.cpu" ] && awk 'END { printf "%.0f s CPU", $1 + $2 }' "$out/logs/$t.cpu" )
  echo "fuzz_$t: $(grep -aE '^#[0-9]+.*(DONE|cov:)' "$out/logs/$t.log" | tail -1) ${cpu:-}"
done
exit $status
