#!/usr/bin/env bash
# Installs what is missing, builds the project three times (plain, with AddressSanitizer and
# UndefinedBehaviorSanitizer, and optimised as Release at -O3, where GCC warns about other
# things) and runs every test in each build; window tests run under their own virtual X
# server. Warnings are errors in all three. Then runs each fuzz target for a short, bounded
# time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh

jobs=$(nproc)
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGYREX_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DGYREX_SANITIZE=ON -DGYREX_BUILD_BENCH=OFF \
  -DGYREX_WERROR=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DGYREX_WERROR=ON
cmake --build build-release -j "$jobs"
ctest --test-dir build-release --output-on-failure -j "$jobs"

if [ -f fuzz/run-short.sh ]; then
  bash fuzz/run-short.sh
fi
