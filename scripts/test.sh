#!/usr/bin/env bash
# Builds everything and runs every test. Each suite runs on desktops of
# its own (scripts/desktop.sh: an Xvfb, a Wine prefix copied from one
# template, a wine server), made and ended by ctest fixtures, so suites run
# side by side. Everything lives in the build folder (prefixes, temporary
# files) or is chosen free at run time (displays, ports); nothing is
# written to the home folder, and two runs from two clones never meet.
#
#   bash scripts/test.sh [--real-desktop] [CTEST ARGS...]   e.g. -R Centring, -L unit
#   bash scripts/test.sh --debian 12|13 [ARGS...]
#   --debian N    the same run in a root of Debian N (scripts/debian-root.sh:
#                 made once with debootstrap, kept in /var/cache/quorvane),
#                 in a network namespace of its own, its build folder
#                 BUILD/debian-N; on Debian N itself, the run here
#   --real-desktop  the tests as a Windows machine's desktop runs them
#                 (scripts/test-desktop.sh): one Wine prefix on one shell
#                 desktop stands in for it, every desktop test one at a
#                 time, only those labelled "windows"
#   QV_BUILD_DIR  build folder (default: build)
#   QV_JOBS       build jobs (default: number of CPUs)
#   QV_TEST_JOBS  tests at once (default: half the CPUs; each desktop's
#                 tests want a CPU of their own and their X server and wine
#                 server another, or the timing checks starve)
#
# A run that passes leaves in the build folder what a developer looks at
# (the logs, ctest's among them, the screenshots, the template prefix) and
# removes the rest: the prefix copies and the tests' folders under tmp/. A
# run that fails keeps the tests' folders too, each with the program's log.
t0=${EPOCHREALTIME/[.,]/}
place=wine
if [[ ${1:-} == --real-desktop ]]; then
  place=desktop
  shift
fi
source "$(dirname "${BASH_SOURCE[0]}")/prelude.sh"

if [[ $place == wine && ${1:-} == --debian ]]; then
  release=${2:-}
  shift 2 || { echo "test.sh: --debian needs a release (12 or 13)" >&2; exit 2; }
  if [[ $(qv_debian_release) != "$release" ]]; then
    exec bash "$root/scripts/debian-root.sh" "$release" "$build/debian-$release" scripts/test.sh "$@"
  fi
fi

jobs=${QV_JOBS:-$(nproc)}
export TMPDIR="$build/tmp/run"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
# What /tmp and the home folder hold now: the run's end fails on what its
# own programs left there (tests/install/leftovers.py says which kinds).
leftovers="$build/leftovers.json"
python3 "$root/tests/install/leftovers.py" snapshot "$leftovers"
plain="$build/wine/plain"
one_desktop="$build/desktops/real-desktop"

# Desktops an interrupted run left behind (ctest's cleanups did not run).
stop_desktops() {
  local d
  for d in "$build"/desktops/*/; do
    [[ -f $d/pids ]] && bash "$root/scripts/desktop.sh" stop "$d" "$build"
  done
  return 0
}

QV_XVFB_PID=
template_job=
cleanup() {
  local rc=$?
  if [[ -n $template_job ]]; then
    wait "$template_job" 2>/dev/null || true
  fi
  stop_desktops
  qv_stop_wine "$plain"
  if [[ -n $QV_XVFB_PID ]]; then
    kill "$QV_XVFB_PID" 2>/dev/null || true
    wait "$QV_XVFB_PID" 2>/dev/null || true
  fi
  if ! python3 "$root/tests/install/leftovers.py" compare "$leftovers"; then
    echo "test.sh: the run left files in /tmp or the home folder" >&2
    rc=1
  fi
  clear_build "$rc"
  local ms=$(((${EPOCHREALTIME/[.,]/} - t0) / 1000))
  printf 'test.sh: %s, wall time %d.%03d s\n' "$([[ $rc == 0 ]] && echo passed || echo FAILED)" \
    $((ms / 1000)) $((ms % 1000))
  exit "$rc"
}
# What only the run needed: the copies of the template (the multi-monitor
# suite's too, whose servers have ended with its test), and after a pass
# the tests' own folders. A mount a fixture failed to take down is left
# alone (--one-file-system), as is everything outside the build folder.
clear_build() {
  rm -rf "$plain" "$build/multimon/prefix"
  if (($1 == 0)); then
    rm -rf --one-file-system "$build/tmp"
  fi
}
trap cleanup EXIT
stop_desktops

# The display of test discovery (ctest lists each exe's tests when it
# starts) and of the program-less checks; the suites bring their own.
qv_start_xvfb "$TMPDIR"
echo "test.sh: Xvfb on $DISPLAY (pid $QV_XVFB_PID), build folder $build"

# The template, made when this Wine or its recipe is new (qv_template).
# It takes seconds to make and the build needs none of it, so both go
# side by side.
qv_template "$build" >/dev/null &
template_job=$!
wait_template() {
  if ! wait "$template_job"; then
    template_job=
    echo "test.sh: could not make the Wine prefix" >&2
    exit 1
  fi
  template_job=
}

qv_configure_build -DQV_TEST_PLACE="$place"
tb=${EPOCHREALTIME/[.,]/}
cmake --build "$build" -j"$jobs"
echo "test.sh: build took $(((${EPOCHREALTIME/[.,]/} - tb) / 1000000)) s"

if [[ $place == desktop ]]; then
  wait_template
  # The one desktop of every test, as a Windows session has one: a shell
  # desktop (taskbar, tray) on one X server and one prefix.
  bash "$root/scripts/desktop.sh" start "$one_desktop" "$build" --shell
  export QV_DESKTOP_DIR=$one_desktop
  bash "$root/scripts/test-desktop.sh" "$build" "$@"
  exit
fi

# The second compiler CI builds with: the program alone (not the tests),
# clang and lld for the same target, warnings as errors.
tc=${EPOCHREALTIME/[.,]/}
cmake -S "$root" -B "$build/clang" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-clang-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  >"$build/clang-configure.log" 2>&1 || { cat "$build/clang-configure.log"; exit 1; }
cmake --build "$build/clang" -j"$jobs" --target Quorvane
echo "test.sh: clang build took $(((${EPOCHREALTIME/[.,]/} - tc) / 1000000)) s"

wait_template
qv_stop_wine "$plain"
qv_copy_prefix "$build/wine/template" "$plain"
qv_wine_env "$plain"
wineserver -p

cd "$build"
# No new test while the machine is already busier than it has CPUs (a
# second run beside this one, say): the timing checks would starve.
ctest --output-on-failure --timeout 300 -j"${QV_TEST_JOBS:-$((($(nproc) + 1) / 2))}" \
  --test-load "$(nproc)" "$@"
