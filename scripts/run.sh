#!/usr/bin/env bash
# Installs what is missing, builds the program and opens its window.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGYREX_BUILD_BENCH=OFF -DGYREX_WERROR=OFF
cmake --build build -j "$(nproc)" --target gyrexrollgui
exec ./build/frontend/gyrexrollgui
