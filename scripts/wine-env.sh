# Sourced by run.sh and test.sh (and usable by hand): an X server of our
# own and a Wine prefix of our own, so runs never disturb each other.
#
#   qv_free_display FIRST      prints the first display number >= FIRST
#                              that has neither a lock file nor a socket
#   qv_start_xvfb FIRST        starts Xvfb on a free display; sets
#                              QV_XVFB_PID (the server's own pid) and DISPLAY
#   qv_wine_env PREFIX         exports the Wine variables for PREFIX
#   qv_new_prefix PREFIX       makes PREFIX from scratch (removes an old one)
#   qv_ensure_prefix PREFIX    makes PREFIX only when it does not exist yet
#   qv_keep_desktop            keeps the default desktop's explorer running;
#                              sets QV_KEEPALIVE_PID (a loop, end it first)
#   qv_stop_wine PREFIX        ends the wineserver of PREFIX (and its programs)
#   qv_configure ROOT BUILD    configures the cross build (Release) of ROOT in BUILD
#   qv_build_dir               makes and prints the build folder ($QV_BUILD_DIR, default build)

qv_free_display() {
  local n=$1
  while [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]]; do
    n=$((n + 1))
  done
  echo "$n"
}

qv_start_xvfb() {
  local n tries
  n=$(qv_free_display "$1")
  for tries in 1 2 3 4 5; do
    # Started directly (no subshell, no exec wrapper) so $! is Xvfb itself.
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    QV_XVFB_PID=$!
    local waited
    for waited in $(seq 1 100); do
      if xdpyinfo -display ":$n" >/dev/null 2>&1; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$QV_XVFB_PID" 2>/dev/null || break
      sleep 0.05
    done
    # Someone else took the number between the probe and the start.
    kill "$QV_XVFB_PID" 2>/dev/null || true
    wait "$QV_XVFB_PID" 2>/dev/null || true
    QV_XVFB_PID=
    n=$(qv_free_display $((n + 1)))
  done
  echo "could not start Xvfb" >&2
  return 1
}

qv_wine_env() {
  export WINEPREFIX=$1
  export WINEDEBUG=-all
  export WINEARCH=win64
  # No Mono or Gecko install prompts.
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

qv_new_prefix() {
  qv_wine_env "$1"
  if [[ -d $1 ]]; then
    qv_stop_wine "$1"
    rm -rf "$1"
  fi
  mkdir -p "$1"
  # The persistent server first: started later it would find the one that
  # wineboot brought up and refuse to run. It keeps the server up between
  # the many short test processes.
  wineserver -p
  wine wineboot -i >/dev/null 2>&1
  # Without a window manager: no 2 s stalls when windows hide, focus
  # follows SetForegroundWindow, dialogs keep their captions.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  # A crashing test prints its backtrace instead of waiting on a dialog.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
}

qv_ensure_prefix() {
  qv_wine_env "$1"
  if [[ -f $1/system.reg ]]; then
    # Fails harmlessly when the server of this prefix already runs.
    wineserver -p 2>/dev/null || true
  else
    qv_new_prefix "$1"
  fi
}

# When the last process leaves a desktop its explorer ends, and the next
# process waits for a new one: 3 to 12 s each time (explorer waits for
# rpcss), against 0.1 s for a test exe with explorer running. Both
# desktops are therefore held for the whole run:
# - the default desktop, where the unit tests run, by a rundll32 that
#   makes a hidden window and then sleeps for "its window handle"
#   milliseconds, a minute or more; a new one joins every 20 s, long
#   before the last one leaves. It pumps no messages: a holder there that
#   does makes every run on a fresh prefix take 13 s or more.
# - the shell desktop of wine-desktop.sh by the build's holder exe
#   (QV_DESKTOP_HOLDER), which never ends and answers its messages: the
#   taskbar there waits on every top-level window, and a sleeping holder
#   makes each test wait up to 20 s. Without that exe sleeping rundll32s
#   hold it as well; QV_HOLD_SHELL=0 leaves it unheld.
# A window that pumps no messages stalls a log-off (wineboot -e) on its
# desktop, so the log-off test runs on a desktop of its own.
qv_keep_desktop() {
  local desk="/desktop=${QV_DESKTOP_NAME:-shell},${QV_DESKTOP_SIZE:-1920x1080}"
  local shell_loop=${QV_HOLD_SHELL:-1}
  if [[ $shell_loop == 1 && -n ${QV_DESKTOP_HOLDER:-} && -f $QV_DESKTOP_HOLDER ]]; then
    wine explorer "$desk" "$QV_DESKTOP_HOLDER" </dev/null >/dev/null 2>&1 &
    shell_loop=0
  fi
  (while :; do
    wine rundll32 kernel32.dll,Sleep >/dev/null 2>&1 &
    if [[ $shell_loop == 1 ]]; then
      wine explorer "$desk" rundll32 kernel32.dll,Sleep >/dev/null 2>&1 &
    fi
    sleep 20
  done) &
  QV_KEEPALIVE_PID=$!
}

qv_stop_wine() {
  [[ -n ${1:-} && -d $1 ]] || return 0
  WINEPREFIX=$1 wineserver -k 2>/dev/null || true
  WINEPREFIX=$1 wineserver -w 2>/dev/null || true
}

qv_configure() {
  cmake -S "$1" -B "$2" \
    -DCMAKE_TOOLCHAIN_FILE="$1/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release
}

qv_build_dir() {
  local b=${QV_BUILD_DIR:-build}
  mkdir -p "$b"
  (cd "$b" && pwd)
}
