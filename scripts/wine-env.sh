# Sourced by the scripts here and by the test fixtures (and usable by
# hand): X servers, Wine prefixes and Wine runs that belong to one build
# folder alone, so that runs never disturb each other or the home folder.
#
#   qv_start_xvfb [DIR]        starts an Xvfb on a display it picks itself
#                              (-displayfd: no race with other runs); sets
#                              QV_XVFB_PID (the server's own pid) and DISPLAY.
#                              Its files go to DIR (default: $TMPDIR or /tmp)
#   qv_wait_displayfd FILE PID waits until the X server PID has written its
#                              display number into FILE; prints ":N"
#   qv_wine_env PREFIX         exports the Wine variables for PREFIX
#   qv_new_prefix PREFIX       makes PREFIX from scratch (removes an old one)
#   qv_ensure_prefix PREFIX    makes PREFIX only when it does not exist yet
#   qv_own_shell_folders PREFIX  the user's shell folders of PREFIX become its
#                              own folders instead of links to the home folder
#   qv_template BUILD          makes BUILD/wine/template once (two callers at
#                              once: the second waits); prints its path
#   qv_copy_prefix FROM TO     TO becomes a copy of the prefix FROM (system32 linked)
#   qv_keep_desktop            keeps the default desktop's explorer running;
#                              sets QV_KEEPALIVE_PID (a loop, end it first)
#   qv_stop_wine PREFIX        ends the wineserver of PREFIX (and its programs)
#   qv_write_batch FILE RCFILE OUTFILE PROGRAM [ARGS...]
#                              a cmd batch that runs PROGRAM and records its
#                              own exit code in RCFILE (its output in OUTFILE)
#   qv_wine PROGRAM [ARGS...]  `wine PROGRAM ARGS` that returns the program's
#                              own exit code even when Wine's loader dies at
#                              exit afterwards (see qv_known_exit_fault)
#   qv_known_exit_fault FILE   true when FILE (a process's output) holds the
#                              Linux loader's known exit-time assertion
#   qv_gtest_all_passed XML    true when gtest's XML result holds tests and no failure
#   qv_require WHAT CMD...     exits 1 naming WHAT when CMD fails (a test's missing need)
#   qv_configure ROOT BUILD [ARGS...]  configures the cross build (Release) of
#                              ROOT in BUILD, with more cmake ARGS
#   qv_build_dir               makes and prints the build folder ($QV_BUILD_DIR, default build)
#   qv_debian_release          prints this machine's Debian release (12, 13; empty elsewhere)
#
# Every prefix made or used here gets WINEDLLOVERRIDES with Mono and Gecko
# off (no install prompts) and Wine's menu builder off (it would write
# .desktop entries, menus and icons into the home folder for every
# shortcut an installer makes), plus QV_DLLOVERRIDES when set (a suite's
# own, e.g. "dwmapi=n").

# Every Wine command of a run goes through wine-bin/, which keeps TMPDIR
# from Wine (Debian 13's Wine 10 dies of it); the scripts' own files stay
# under TMPDIR in the build folder.
qv_wine_bin=$(cd "$(dirname "${BASH_SOURCE[0]}")/wine-bin" && pwd)
case ":$PATH:" in
*":$qv_wine_bin:"*) ;;
*) export PATH="$qv_wine_bin:$PATH" ;;
esac

qv_wait_displayfd() {
  local file=$1 pid=$2 i n
  for i in $(seq 1 200); do
    # The server writes the number and a line feed once it takes clients.
    # One short write, so a number read is a whole one.
    n=$(cat "$file" 2>/dev/null)
    if [[ $n =~ ^[0-9]+$ ]]; then
      echo ":$n"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

qv_start_xvfb() {
  local dir=${1:-${TMPDIR:-/tmp}}
  mkdir -p "$dir"
  local fdfile
  fdfile=$(mktemp "$dir/xvfb-display.XXXXXX")
  # Started directly (no subshell, no exec wrapper) so $! is Xvfb itself.
  Xvfb -displayfd 3 -screen 0 "${QV_SCREEN_SIZE:-1920x1080}x24" -nolisten tcp -noreset \
    3>"$fdfile" </dev/null >/dev/null 2>"$fdfile.log" &
  QV_XVFB_PID=$!
  local d
  if ! d=$(qv_wait_displayfd "$fdfile" "$QV_XVFB_PID"); then
    echo "could not start Xvfb: $(tail -n 3 "$fdfile.log" 2>/dev/null | tr '\n' ' ')" >&2
    kill "$QV_XVFB_PID" 2>/dev/null || true
    QV_XVFB_PID=
    rm -f "$fdfile" "$fdfile.log"
    return 1
  fi
  rm -f "$fdfile" "$fdfile.log"
  export DISPLAY=$d
}

qv_wine_env() {
  export WINEPREFIX=$1
  export WINEDEBUG=-all
  export WINEARCH=win64
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${QV_DLLOVERRIDES:+;$QV_DLLOVERRIDES}"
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
  # A wineboot that dies half-way (killed on a starved machine) leaves a
  # prefix that looks whole and is not; the template would keep it. Its
  # exit code says little (a starved one may time out on a service and
  # still have made everything), so what it made is looked at; the
  # registry reaches the disk only when the server ends (qv_template).
  wine wineboot -i >/dev/null 2>&1
  if [[ ! -f $1/drive_c/windows/system32/kernel32.dll ]]; then
    echo "wineboot could not make the prefix $1" >&2
    return 1
  fi
  # Without a window manager: no 2 s stalls when windows hide, focus
  # follows SetForegroundWindow, dialogs keep their captions.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || return 1
  # A crashing test prints its backtrace instead of waiting on a dialog.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || return 1
  qv_own_shell_folders "$1"
}

# wineboot links the user's shell folders (Desktop, Documents, Downloads,
# Music, Pictures, Videos, Templates) to the home folder: a program that
# saves into one would write there. Each becomes a folder of the prefix.
qv_own_shell_folders() {
  local link
  while IFS= read -r -d '' link; do
    rm -f "$link"
    mkdir -p "$link"
  done < <(find "$1/drive_c/users" -type l -lname '/*' -print0 2>/dev/null)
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

# The template every prefix of a test run (and run.sh's) is copied from:
# wineboot takes seconds, a copy half a second. Made with its server
# ended, so its registry is on disk whole; ".ready" marks a finished one
# and names the Wine and the recipe it was made with. Kept while both
# stay the same, so that the prefixes copied from it keep sharing its
# files; made again otherwise.
qv_template_stamp() {
  { wine --version; declare -f qv_new_prefix qv_own_shell_folders; } 2>/dev/null | sha256sum | cut -d' ' -f1
}

# One try at the template: the prefix, its server ended so that its
# registry is on disk whole, and that registry holding what was written.
qv_template_once() {
  qv_new_prefix "$1" || return 1
  qv_stop_wine "$1"
  grep -qs '^"Managed"="N"' "$1/user.reg" && [[ -f $1/system.reg ]]
}

qv_template() {
  local dir="$1/wine/template"
  mkdir -p "$1/wine"
  (
    flock 9
    local stamp
    stamp=$(qv_template_stamp)
    if [[ $(cat "$dir/.ready" 2>/dev/null) != "$stamp" ]]; then
      # Once more after a failure, which has so far always been a
      # wineboot killed on a machine starved for a moment.
      if ! qv_template_once "$dir" >"$1/wine/template.log" 2>&1; then
        echo "making the template again" >>"$1/wine/template.log"
        qv_template_once "$dir" >>"$1/wine/template.log" 2>&1 || exit 1
      fi
      echo "$stamp" >"$dir/.ready"
    fi
  ) 9>"$1/wine/template.lock" || {
    cat "$1/wine/template.log" >&2
    echo "could not make the Wine prefix $dir" >&2
    return 1
  }
  echo "$dir"
}

# Its system folder, 630 of the 700 MB (Wine's DLLs, which nothing
# writes), is shared by hard links; the rest, the registry above all, is
# copied. A file put into the copy's system32 must replace the link
# (rm or cp --remove-destination first), never write through it.
qv_copy_prefix() {
  rm -rf "$2"
  mkdir -p "$2"
  tar -C "$1" --exclude=./drive_c/windows/system32 -cf - . | tar -C "$2" -xf -
  cp -al "$1/drive_c/windows/system32" "$2/drive_c/windows/"
  # Debian's Wine names the prefix's folder in /tmp in this file: without
  # it the copy gets a folder of its own instead of sharing the template's.
  rm -f "$2/wineserver" "$2/.ready"
}

# When the last process leaves a desktop its explorer ends, and the next
# process waits for a new one: 3 to 12 s each time (explorer waits for
# rpcss), against 0.1 s for a test exe with explorer running. A desktop is
# therefore held for the whole run:
# - the default desktop, where the unit tests run, by a rundll32 that
#   makes a hidden window and then sleeps for "its window handle"
#   milliseconds, a minute or more; a new one joins every 20 s, long
#   before the last one leaves. It pumps no messages: a holder there that
#   does makes every run on a fresh prefix take 13 s or more.
# - a shell desktop (wine-desktop.sh) by the build's holder exe
#   (QV_DESKTOP_HOLDER), which never ends and answers its messages: the
#   taskbar there waits on every top-level window, and a sleeping holder
#   makes each test wait up to 20 s.
# A window that pumps no messages stalls a log-off (wineboot -e) on its
# desktop, so the log-off test runs on a desktop of its own.
qv_keep_desktop() {
  if [[ -n ${QV_DESKTOP_HOLDER:-} ]]; then
    wine explorer "/desktop=${QV_DESKTOP_NAME:-shell},${QV_DESKTOP_SIZE:-1920x1080}" "$QV_DESKTOP_HOLDER" \
      </dev/null >/dev/null 2>&1 &
    QV_KEEPALIVE_PID=
    return 0
  fi
  (while :; do
    wine rundll32 kernel32.dll,Sleep </dev/null >/dev/null 2>&1 &
    sleep 20
  done) </dev/null >/dev/null 2>&1 &
  QV_KEEPALIVE_PID=$!
}

# A server that cannot be reached (its socket folder gone, or a Wine that
# did not get through wine-bin/ started it with another TMPDIR) leaves its
# programs running: whatever Wine runs for the prefix is then found by its
# environment and ended by pid.
qv_stop_wine() {
  [[ -n ${1:-} && -d $1 ]] || return 0
  WINEPREFIX=$1 wineserver -k 2>/dev/null || true
  WINEPREFIX=$1 wineserver -w 2>/dev/null || true
  local f pid
  for f in $(grep -lsxzF -- "WINEPREFIX=$1" /proc/[0-9]*/environ); do
    pid=${f#/proc/}
    pid=${pid%/environ}
    case $(readlink "/proc/$pid/exe" 2>/dev/null) in
    */wineserver* | */wine64 | */wine64-preloader | */wine) kill -9 "$pid" 2>/dev/null ;;
    esac
  done
  qv_forget_server_dir "$1"
  return 0
}

# The folder a wine server of PREFIX kept its socket in, once that server
# has ended. Without TMPDIR Wine puts it in /tmp, in a folder of a name of
# its own choosing (Wine 8: /tmp/wine-XXXXXX) or /tmp/.wine-UID, and when
# the server ends only its lock file is left there: one folder for every
# prefix a run ever started. The prefix's device and inode name it.
qv_forget_server_dir() {
  local ino dev d
  dev=$(stat -c %D "$1" 2>/dev/null) && ino=$(stat -c %i "$1" 2>/dev/null) || return 0
  for d in /tmp/wine-*/"server-$dev-$(printf %x "$ino")" /tmp/.wine-"$(id -u)"/"server-$dev-$(printf %x "$ino")"; do
    [[ -d $d && ! -e $d/socket ]] || continue
    rm -f "$d/lock" && rmdir "$d" 2>/dev/null || continue
    [[ ${d%/*} == /tmp/wine-* ]] && rmdir "${d%/*}" 2>/dev/null
  done
  return 0
}

# Wine maps Z: to /, so a Unix path turns into a Windows one textually.
qv_winpath() {
  local p=$1
  if [[ $p == /* ]]; then
    p="Z:${p//\//\\}"
  fi
  printf '%s' "$p"
}

# Arguments are quoted for cmd; "%" is doubled, a '"' inside an argument
# is not supported. The output goes through a file: a caller may not wait
# for every process that holds a pipe of it.
qv_write_batch() {
  local batch=$1 rcfile=$2 outfile=$3 program=$4
  shift 4
  local line a
  {
    printf '@echo off\r\n'
    printf 'cd /d "%s"\r\n' "$(qv_winpath "$PWD")"
    line="\"$(qv_winpath "$program")\""
    for a in "$@"; do
      line+=" \"${a//%/%%}\""
    done
    printf '%s > "%s" 2>&1\r\n' "$line" "$(qv_winpath "$outfile")"
    printf 'echo %%errorlevel%% > "%s"\r\n' "$(qv_winpath "$rcfile")"
  } >"$batch"
}

# Wine 8's process exit can die in the Linux loader after the program has
# finished; its exit code is then the abort's, not the program's.
QV_EXIT_FAULT="Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion \`ns != LM_ID_BASE || i == nloaded' failed!"
qv_known_exit_fault() {
  grep -qF -- "$QV_EXIT_FAULT" "$1" 2>/dev/null
}

# Whether a gtest XML result holds at least one test and no failure.
qv_gtest_all_passed() {
  [[ -s $1 ]] || return 1
  /usr/bin/python3 - "$1" <<'EOF_PY'
import sys
import xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
except (OSError, ET.ParseError):
    sys.exit(1)
cases = list(root.iter("testcase"))
failed = [c for c in cases if c.find("failure") is not None or c.find("error") is not None]
counts = [int(root.get(k, "0")) for k in ("failures", "errors")]
sys.exit(0 if cases and not failed and counts == [0, 0] else 1)
EOF_PY
}

# A test that needs something missing fails and names it:
#   qv_require WHAT COMMAND...   e.g. qv_require makensis command -v makensis
qv_require() {
  local what=$1
  shift
  if ! "$@" >/dev/null 2>&1; then
    echo "missing: $what (this test needs it; scripts/setup.sh installs it)" >&2
    exit 1
  fi
}

# A Windows exit code as a shell one: 32 bits on Windows, a failure must
# stay a failure modulo 256.
qv_shell_rc() {
  local rc=$1
  if ((rc != 0 && (rc & 255) == 0)); then
    echo 1
  else
    echo $((rc & 255))
  fi
}

# The program runs from a batch that records %errorlevel%: that is the
# program's own code, kept by the wine server when the program ended, so
# a loader fault at the very end of the process (the program's or cmd's)
# cannot turn it into another. Output goes to stdout, stdin is not passed.
qv_wine() {
  local work rc
  work=$(mktemp -d "${TMPDIR:-/tmp}/qv-wine.XXXXXX")
  local program=$1
  shift
  if [[ $program == */* && $program != /* ]]; then
    program="$PWD/$program"
  fi
  qv_write_batch "$work/run.cmd" "$work/rc" "$work/out" "$program" "$@"
  wine cmd /c "$(qv_winpath "$work/run.cmd")" </dev/null >"$work/cmd.out" 2>&1
  rc=$?
  [[ -f $work/out ]] && tr -d '\r' <"$work/out"
  if [[ -s $work/rc ]]; then
    rc=$(tr -d ' \r\n' <"$work/rc")
    [[ $rc =~ ^-?[0-9]+$ ]] || rc=1
    rc=$(qv_shell_rc "$rc")
  else
    cat "$work/cmd.out" >&2
    ((rc == 0)) && rc=1
  fi
  rm -rf "$work"
  return "$rc"
}

qv_configure() {
  cmake -S "$1" -B "$2" \
    -DCMAKE_TOOLCHAIN_FILE="$1/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release "${@:3}"
}

# The major release of the Debian this runs on (12, 13), empty elsewhere.
qv_debian_release() {
  (
    . /etc/os-release 2>/dev/null || exit 0
    [[ ${ID:-} == debian ]] && printf '%s' "${VERSION_ID%%.*}"
  )
}

qv_build_dir() {
  local b=${QV_BUILD_DIR:-build}
  mkdir -p "$b"
  (cd "$b" && pwd)
}
