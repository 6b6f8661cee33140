#!/usr/bin/env bash
# The tests of the real desktop, as a Windows machine runs them and as
# scripts/test.sh --real-desktop runs them under Wine: the unit tests, then
# every other desktop test one at a time. The build folder must have been
# configured with QV_TEST_PLACE=desktop (a native Windows build is).
#
#   bash scripts/test-desktop.sh BUILD [CTEST ARGS...]    e.g. -R TrayMenu
#
# Both steps run; the exit code is 1 when either failed.
set -uo pipefail
if (($# < 1)); then
  echo "usage: $0 BUILD [CTEST ARGS...]" >&2
  exit 2
fi
cd "$1" || exit 2
shift
if ! grep -qx 'QV_TEST_PLACE:STRING=desktop' CMakeCache.txt 2>/dev/null; then
  echo "test-desktop.sh: $PWD is not configured for the real desktop (-DQV_TEST_PLACE=desktop)" >&2
  exit 2
fi
rc=0
ctest --output-on-failure --timeout 300 -L windows -L unit "$@" || rc=1
ctest --output-on-failure --timeout 300 -L windows -LE unit -j1 "$@" || rc=1
exit "$rc"
