#!/usr/bin/env bash
# Builds Quorvane (Release, into build/) and starts it under Wine.
#
#   bash scripts/run.sh [PROGRAM ARGS...]     e.g. /noupdate, /hide
#
# Uses $DISPLAY when set; otherwise starts an Xvfb of its own (ended when
# the program ends). The Wine prefix build/wineprefix is made on first use.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source "$root/scripts/wine-env.sh"

bash "$root/scripts/setup.sh"

build="$root/build"
qv_configure "$root" "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target Quorvane

QV_XVFB_PID=
cleanup() {
  if [[ -n $QV_XVFB_PID ]]; then
    # Our X server goes away, so nothing of this prefix may stay behind.
    qv_stop_wine "$build/wineprefix"
    kill "$QV_XVFB_PID" 2>/dev/null || true
  fi
}
trap cleanup EXIT

if [[ -z ${DISPLAY:-} ]]; then
  qv_start_xvfb 90
  echo "run.sh: no DISPLAY, started Xvfb on $DISPLAY (pid $QV_XVFB_PID)"
fi

qv_ensure_prefix "$build/wineprefix"
echo "run.sh: starting $build/Quorvane.exe $*"
wine "$build/Quorvane.exe" "$@"
