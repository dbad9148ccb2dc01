#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) into
# build-fuzz, replays the saved regression inputs, then fuzzes each target for a bounded time
# on a copy of its seed corpus, all three at once. Any crash, leak, hang or excess memory
# fails the script. FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build="$top/build-fuzz"
seconds="${FUZZ_SECONDS:-60}"
targets=(fuzzpicread fuzzmainfunc fuzztextrules)

mkdir -p "$build"
cmake -S fuzz -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build/configure.log" 2>&1 || {
  cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)"

# Saved inputs that once failed: each runs once.
for t in "${targets[@]}"; do
  if [ -d "fuzz/regressions/$t" ] && [ -n "$(ls -A "fuzz/regressions/$t")" ]; then
    echo "== $t: replaying fuzz/regressions/$t"
    "$build/$t" "fuzz/regressions/$t"/*
  fi
done

# The committed corpus is only read: the fuzzer adds what it finds to a copy.
pids=()
for t in "${targets[@]}"; do
  work="$build/short/$t"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp fuzz/corpus/"$t"/* "$work/corpus/"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  "$build/$t" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" > "$work/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  work="$build/short/$t"
  if wait "${pids[$i]}"; then
    echo "== $t: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -1)"
  else
    failed=1
    echo "== $t: FAILED; input saved in $work/artifacts/:"
    ls "$work/artifacts/"
    tail -n 60 "$work/log"
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: a target failed"
  exit 1
fi
echo "fuzz: all targets ran ${seconds} s without a failure"
