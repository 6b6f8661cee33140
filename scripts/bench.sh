#!/usr/bin/env bash
# Builds the benchmark and prints its figures: the hooks' cost per event
# beside a pass-through hook, and the time from a chord's C press to the
# window at its new place. It runs on a Wine shell desktop of its own.
#
#   bash scripts/bench.sh
#   QV_BUILD_DIR  build folder (default: build)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source "$root/scripts/wine-env.sh"

bash "$root/scripts/setup.sh"

build=$(qv_build_dir)
qv_configure "$root" "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target qv_bench_hook_bench

QV_XVFB_PID=
cleanup() {
  qv_stop_wine "$build/wineprefix"
  if [[ -n $QV_XVFB_PID ]]; then
    kill "$QV_XVFB_PID" 2>/dev/null || true
  fi
}
trap cleanup EXIT

qv_start_xvfb 90
qv_ensure_prefix "$build/wineprefix"
"$root/scripts/wine-desktop.sh" "$build/bench/qv_bench_hook_bench.exe"
