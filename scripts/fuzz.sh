#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/ one after another (one at a time: each runs on one core).
#   scripts/fuzz.sh [seconds per target] [target ...]
# Builds them first in build-fuzz/ (clang, -DTALDOR_FUZZ=ON). Each target starts from its seeds
# in fuzz/corpus/<target>/ and what earlier runs found in build-fuzz/corpus/<target>/ (where new
# inputs go; the committed seeds are never changed). A crash, leak, time-out or out-of-memory is
# saved in build-fuzz/findings/<target>/ and ends the script with status 1, after the target's
# log (build-fuzz/logs/<target>.log) is shown; FUZZ_KEEP_GOING=1 runs the remaining targets first.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET=${1:-60}
shift || true
BUILD_DIR=${BUILD_DIR:-build-fuzz}
ALL_TARGETS=(xml_scanner xlsx_sheet xlsx_package xls_reader table_file config_ini service_answers tuf_metadata
  canonical_json update_archive)
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  TARGETS=("${ALL_TARGETS[@]}")
fi

# The largest input per target: big enough for the seeds and for every structure the reader
# knows, small enough that a run tries many.
max_len() {
  case "$1" in
    xlsx_package | xls_reader) echo 65536 ;;
    update_archive) echo 32768 ;;
    config_ini) echo 4096 ;;
    service_answers | canonical_json) echo 8192 ;;
    *) echo 16384 ;;
  esac
}

dictionary() {
  case "$1" in
    xml_scanner | xlsx_sheet) echo fuzz/xml.dict ;;
    config_ini) echo fuzz/ini.dict ;;
    table_file | service_answers | tuf_metadata | canonical_json) echo fuzz/json.dict ;;
    *) echo "" ;;
  esac
}

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g" -DTALDOR_FUZZ=ON -DTALDOR_WERROR=ON -DTALDOR_BUILD_TESTS=OFF \
    -DTALDOR_BUILD_BENCH=OFF
fi
cmake --build "$BUILD_DIR" --target "${TARGETS[@]/#/fuzz_}" -- -j"${JOBS:-2}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

status=0
mkdir -p "$BUILD_DIR/logs"
for target in "${TARGETS[@]}"; do
  corpus="$BUILD_DIR/corpus/$target"
  findings="$BUILD_DIR/findings/$target"
  log="$BUILD_DIR/logs/$target.log"
  mkdir -p "$corpus" "$findings"
  options=(-max_total_time="$SECONDS_PER_TARGET" -max_len="$(max_len "$target")" -rss_limit_mb=2048 -timeout=10
    -print_final_stats=1 -artifact_prefix="$findings/")
  dict=$(dictionary "$target")
  if [ -n "$dict" ]; then
    options+=(-dict="$dict")
  fi
  echo "== $target: ${SECONDS_PER_TARGET}s"
  if "$BUILD_DIR/fuzz/fuzz_$target" "${options[@]}" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    coverage=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
    echo "   $executions executions, $coverage, corpus $(find "$corpus" -type f | wc -l) files"
  else
    echo "   FINDING (log: $log):"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|artifact_prefix|Test unit written)' "$log" | head -n 8 || true
    status=1
    if [ "${FUZZ_KEEP_GOING:-0}" != 1 ]; then
      tail -n 60 "$log"
      exit 1
    fi
  fi
done
exit "$status"
