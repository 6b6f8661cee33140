#!/usr/bin/env bash
# Builds Quorvane (Release) and runs it under Wine until you stop it.
#
#   bash scripts/run.sh [PROGRAM ARGS...]     e.g. /noupdate, /hide
#   QV_BUILD_DIR  build folder (default: build)
#
# Stop it with Ctrl+C here (the program is closed as by its own Exit, so
# its log is complete) or with Exit in its tray menu; either way the Wine
# server of its prefix ends too. It runs on a desktop made as the tests'
# are (scripts/desktop.sh): on $DISPLAY when set, otherwise on an Xvfb of
# its own. Its Wine prefix, BUILD/run-wineprefix, is made on first use
# and kept; it is not one that scripts/test.sh makes and removes, so a
# test run never ends this program. It is a copy of the tests' template
# (BUILD/wine/template), whose system folder (630 of its 700 MB) it
# shares by hard links as the tests' prefixes do.
source "$(dirname "${BASH_SOURCE[0]}")/prelude.sh"

prefix="$build/run-wineprefix"
export TMPDIR="$build/tmp/run-sh"
mkdir -p "$TMPDIR"
qv_configure_build
cmake --build "$build" -j"${QV_JOBS:-$(nproc)}" --target Quorvane

desktop="$TMPDIR/desktop"
if [[ ! -f $prefix/system.reg ]]; then
  template=$(qv_template "$build") || exit 1
  qv_copy_prefix "$template" "$prefix"
fi
# A prefix that an older run.sh made itself links them to the home folder.
qv_own_shell_folders "$prefix"
qv_pid=
cleanup() {
  trap - INT TERM
  if [[ -n $qv_pid ]] && kill -0 "$qv_pid" 2>/dev/null; then
    echo "run.sh: closing Quorvane"
    # taskkill without /f posts WM_CLOSE to the program's windows: the
    # normal teardown, so the log ends with its closing line.
    wine taskkill /im Quorvane.exe >/dev/null 2>&1 || true
    local i
    for i in $(seq 1 50); do
      kill -0 "$qv_pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  bash "$root/scripts/desktop.sh" stop "$desktop" "$build"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Jobs in process groups of their own: Ctrl+C in the terminal then reaches
# this shell alone, which closes the program in order; Xvfb and Wine would
# otherwise die of it at once and the log would stop mid-way.
set -m

options=(--prefix "$prefix")
[[ -n ${DISPLAY:-} ]] && options+=(--display)
bash "$root/scripts/desktop.sh" start "$desktop" "$build" "${options[@]}"
source "$desktop/env"
wine "$build/Quorvane.exe" "$@" &
qv_pid=$!
cat <<EOF
run.sh: Quorvane is running ($build/Quorvane.exe $*)
        log:  $build/Quorvane.log
        stop: Ctrl+C here, or Exit in its tray menu
EOF
rc=0
wait "$qv_pid" || rc=$?
qv_pid=
echo "run.sh: Quorvane ended (exit code $rc)"
exit "$rc"
