#!/usr/bin/env bash
# Builds everything and runs every test, on an X server and a Wine prefix
# of its own that it removes again at the end.
#
#   bash scripts/test.sh [CTEST ARGS...]     e.g. -R Centring, -L unit
#   QV_BUILD_DIR  build folder (default: build)
#   QV_DISPLAY    first X display number to try (default 90)
#   QV_JOBS       build jobs (default: number of CPUs)
#   QV_HOLD_SHELL=0  do not keep the shell desktop alive between e2e tests
#                    (each test then waits some seconds for a new one)
set -euo pipefail

t0=${EPOCHREALTIME/[.,]/}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source "$root/scripts/wine-env.sh"

bash "$root/scripts/setup.sh"

build=$(qv_build_dir)
prefix="$build/wineprefix"
jobs=${QV_JOBS:-$(nproc)}

QV_XVFB_PID=
QV_KEEPALIVE_PID=
prefix_job=
cleanup() {
  local rc=$?
  if [[ -n $QV_KEEPALIVE_PID ]]; then
    kill "$QV_KEEPALIVE_PID" 2>/dev/null || true
  fi
  if [[ -n $prefix_job ]]; then
    wait "$prefix_job" 2>/dev/null || true
  fi
  qv_stop_wine "$prefix"
  if [[ -n $QV_XVFB_PID ]]; then
    kill "$QV_XVFB_PID" 2>/dev/null || true
    wait "$QV_XVFB_PID" 2>/dev/null || true
  fi
  local ms=$(((${EPOCHREALTIME/[.,]/} - t0) / 1000))
  printf 'test.sh: %s, wall time %d.%03d s\n' "$([[ $rc == 0 ]] && echo passed || echo FAILED)" \
    $((ms / 1000)) $((ms % 1000))
  exit "$rc"
}
trap cleanup EXIT

qv_start_xvfb "${QV_DISPLAY:-90}"
echo "test.sh: Xvfb on $DISPLAY (pid $QV_XVFB_PID), Wine prefix $prefix"

# The prefix takes seconds to make and the build needs none of it (test
# discovery happens when ctest starts), so both go side by side.
qv_new_prefix "$prefix" >"$build/wineprefix.log" 2>&1 &
prefix_job=$!

qv_configure "$root" "$build" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
tb=${EPOCHREALTIME/[.,]/}
cmake --build "$build" -j"$jobs"
echo "test.sh: build took $(((${EPOCHREALTIME/[.,]/} - tb) / 1000000)) s"

# The second compiler CI builds with: the program alone (not the tests),
# clang and lld for the same target, warnings as errors.
tc=${EPOCHREALTIME/[.,]/}
cmake -S "$root" -B "$build/clang" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-clang-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  >"$build/clang-configure.log" 2>&1 || { cat "$build/clang-configure.log"; exit 1; }
cmake --build "$build/clang" -j"$jobs" --target Quorvane
echo "test.sh: clang build took $(((${EPOCHREALTIME/[.,]/} - tc) / 1000000)) s"

if ! wait "$prefix_job"; then
  prefix_job=
  cat "$build/wineprefix.log"
  echo "test.sh: could not make the Wine prefix" >&2
  exit 1
fi
prefix_job=
qv_wine_env "$prefix"
QV_DESKTOP_HOLDER="$build/tests/qv_desktop_holder.exe" qv_keep_desktop
# Run one program on each desktop to its end, so the first tests do not
# wait for explorer and the services behind it (seen: a minute).
tw=${EPOCHREALTIME/[.,]/}
for run in "wine" "$root/scripts/wine-desktop.sh"; do
  timeout 60 "$run" 'C:\windows\system32\rundll32.exe' user32.dll,GetDesktopWindow >/dev/null 2>&1 ||
    echo "test.sh: a Wine desktop did not come up ($run)" >&2
done
echo "test.sh: Wine desktops ready after $(((${EPOCHREALTIME/[.,]/} - tw) / 1000)) ms"

cd "$build"
ctest --output-on-failure --timeout 300 "$@"
