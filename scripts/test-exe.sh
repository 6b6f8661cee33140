#!/usr/bin/env bash
# The ctest emulator of every test exe: runs it under Wine on its suite's
# desktop and judges it by what the test itself reports.
#
#   test-exe.sh PROGRAM [ARGS...]
#   QV_DESKTOP_DIR  the desktop (desktop.sh start made it): its env gives
#                   the display, the prefix and the Wine variables, and
#                   whether the run goes through a shell desktop
#                   (wine-desktop.sh); its env.suite, when there, what
#                   the suite's setup gives its tests. Unset (test discovery): plain wine
#                   in the caller's environment, which must name a prefix.
#
# A gtest run gets --gtest_output=xml:FILE and passes only when that file
# says every test passed: with exit code 0, or with a non-zero one when
# the last line of the output is the Linux loader's known fault at process
# exit (qv_known_exit_fault), the tests done and reported before it.
# Anything else fails.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine-env.sh"

if (($# < 1)); then
  echo "usage: $0 PROGRAM [ARGS...]" >&2
  exit 2
fi
program=$1
shift

if [[ -n ${QV_DESKTOP_DIR:-} ]]; then
  if [[ ! -f $QV_DESKTOP_DIR/env ]]; then
    echo "test-exe.sh: the desktop $QV_DESKTOP_DIR is not up (its fixture's start failed or did not run)" >&2
    exit 1
  fi
  source "$QV_DESKTOP_DIR/env"
  # What the suite's own setup left for its tests (e.g. its server's folder).
  if [[ -f $QV_DESKTOP_DIR/env.suite ]]; then
    source "$QV_DESKTOP_DIR/env.suite"
  fi
elif [[ -z ${WINEPREFIX:-} ]]; then
  echo "test-exe.sh: no QV_DESKTOP_DIR and no WINEPREFIX; run the tests through scripts/test.sh" >&2
  exit 1
fi
run=(wine)
[[ ${QV_DESKTOP_KIND:-plain} == shell ]] && run=("$here/wine-desktop.sh")

gtest=0
listing=0
for a in "$@"; do
  case $a in
  --gtest_list_tests) listing=1 ;;
  --gtest_output=*) gtest=2 ;;
  --gtest_*) ((gtest == 0)) && gtest=1 ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-test-exe.XXXXXX")
trap 'rm -rf "$work"' EXIT
xml=
args=("$@")
if ((gtest == 1 && !listing)); then
  xml="$work/result.xml"
  args+=("--gtest_output=xml:$(qv_winpath "$xml")")
fi

child=
on_signal() {
  [[ -n $child ]] && kill -TERM "$child" 2>/dev/null && wait "$child"
  exit 124
}
trap on_signal TERM INT HUP

# In the background, so a time-out's TERM reaches the run at once.
"${run[@]}" "$program" "${args[@]}" </dev/null >"$work/out" 2>&1 &
child=$!
wait "$child"
rc=$?
child=
cat "$work/out"

# A gtest run is judged by its own result: an exit code of 0 from a
# process that ended before it wrote one (its wine server gone, say) is
# no pass.
if [[ -n $xml ]] && ((rc == 0)) && ! qv_gtest_all_passed "$xml"; then
  echo "test-exe.sh: exit code 0 but gtest's XML result does not say every test passed (missing or failed): counted as failed" >&2
  exit 1
fi
if ((rc == 0)); then
  exit 0
fi
exit_fault_only() {
  local last
  last=$(tr -d '\r' <"$work/out" | grep -v '^[[:space:]]*$' | tail -n 1)
  [[ $last == "$QV_EXIT_FAULT" ]]
}
if exit_fault_only; then
  if ((listing)) && grep -q '^[^ ].*\.$' "$work/out"; then
    echo "test-exe.sh: exit code $rc after a complete list of tests, Wine's loader faulted at exit: counted as done" >&2
    exit 0
  fi
  if [[ -n $xml ]] && qv_gtest_all_passed "$xml"; then
    echo "test-exe.sh: exit code $rc after every test passed (gtest's XML), Wine's loader faulted at exit: counted as passed" >&2
    exit 0
  fi
fi
exit "$rc"
