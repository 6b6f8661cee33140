#!/usr/bin/env bash
# Fixture cleanup: ends the release server started by server_start.sh.
set -uo pipefail
dir=$1
if [[ -f $dir/server.pid ]]; then
  pid=$(cat "$dir/server.pid")
  kill "$pid" 2>/dev/null
  for _ in $(seq 1 40); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null
  rm -f "$dir/server.pid"
fi
exit 0
