#!/usr/bin/env bash
# Builds every fuzz target with clang in build/fuzz, every library
# instrumented (coverage for libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and in the test build's mode, then runs each
# target for SECONDS and prints its executions, coverage and crashes.
#
#   scripts/fuzz.sh [SECONDS] [--jobs N] [TARGET...]
#
# SECONDS defaults to 60 per target; --jobs runs N targets at once (default
# 1); TARGETs are script, expand, install and dbms (default: all). Each
# target's corpus grows in build/fuzz/corpus/TARGET, starting from its seed
# corpus in the source tree (which is never written); crashes, timeouts and
# leaks are saved in build/fuzz/artifacts/TARGET/ and the log of each run in
# build/fuzz/logs/TARGET.log. Exits non-zero when a target found a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=$ROOT/build/fuzz

seconds=60
jobs=1
targets=()
while (($#)); do
  case "$1" in
    --jobs) jobs=$2; shift 2 ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    [0-9]*) seconds=$1; shift ;;
    *) targets+=("$1"); shift ;;
  esac
done
((${#targets[@]})) || targets=(script expand install dbms)

declare -A SEEDS=(
  [script]=$ROOT/installer/fuzz/corpus/script
  [expand]=$ROOT/installer/fuzz/corpus/expand
  [install]=$ROOT/tests/fuzz/corpus/install
  [dbms]=$ROOT/dbms/fuzz/corpus
)
for t in "${targets[@]}"; do
  [[ -n ${SEEDS[$t]:-} ]] || { echo "fuzz: unknown target '$t' (script, expand, install, dbms)" >&2; exit 2; }
done

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWIN16_SANITIZE=ON -DWIN16_FUZZ=ON -DWIN16_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target $(printf '%s_libfuzzer ' "${targets[@]}")

run_one() { # target
  local t=$1 bin
  bin=$(find "$BUILD" -type f -name "${t}_libfuzzer" -perm -u+x | head -1)
  mkdir -p "$BUILD/corpus/$t" "$BUILD/artifacts/$t" "$BUILD/logs"
  touch "$BUILD/logs/$t.start"
  # The sample package's script seeds the whole-installation target too.
  [[ $t == install ]] && cp "$ROOT/examples/tidewater/SETUP.INF" "$BUILD/corpus/$t/tidewater.inf"
  # Leaks are looked for by the unit tests; here every input must end cleanly.
  # Machines and sandboxes the targets make go under build/fuzz/tmp.
  mkdir -p "$BUILD/tmp/$t"
  TMPDIR="$BUILD/tmp/$t" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$BUILD/artifacts/$t/" "$BUILD/corpus/$t" "${SEEDS[$t]}" \
      >"$BUILD/logs/$t.log" 2>&1 || true
}

summary() { # target
  local t=$1 log=$BUILD/logs/$1.log last execs crashes
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  crashes=$(find "$BUILD/artifacts/$t" -type f -newer "$BUILD/logs/$t.start" \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-8s executions %-9s %s  crashes %s\n' "$t" "${execs:-?}" \
    "$(sed -E 's/.*(cov: [0-9]+ ft: [0-9]+ corp: [^ ]+).*/\1/' <<<"$last")" "$crashes"
  ((crashes == 0))
}

echo "Fuzzing ${targets[*]} for ${seconds}s each, $jobs at a time"
pending=("${targets[@]}")
while ((${#pending[@]})); do
  batch=("${pending[@]:0:$jobs}")
  pending=("${pending[@]:$jobs}")
  for t in "${batch[@]}"; do run_one "$t" & done
  wait
done

status=0
for t in "${targets[@]}"; do summary "$t" || status=1; done
((status == 0)) || echo "Crashing inputs are in $BUILD/artifacts/; the logs in $BUILD/logs/."
exit $status
