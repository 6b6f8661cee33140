#!/usr/bin/env bash
# The release files as a user gets them: the zip, the checksums, and the
# installer and uninstaller run under Wine in a prefix of this suite's own
# (made fresh by the "prefix" case), on an X server of each case's own.
#
#   release_test.sh CASE BUILD_DIR VERSION
#   CASE: prefix | files | silent | autostart | running | cleanup
set -euo pipefail

case_name=$1
build=$2
version=$3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/wine-env.sh"

dist=$build/dist
base=Quorvane-$version-x64
setup=$dist/$base-setup.exe
probe=$build/tests/install_probe.exe
work=$build/tests/install
prefix=$work/prefix
mkdir -p "$work"
uninst_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane'
run_key='Software\Microsoft\Windows\CurrentVersion\Run'

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# expect WHAT EXPECTED ACTUAL
expect() {
  if [[ $2 != "$3" ]]; then
    fail "$1"
    printf '  expected: %s\n  actual:   %s\n' "${2//$'\n'/$'\n            '}" "${3//$'\n'/$'\n            '}"
  fi
}

# ---- one Wine session on an X server of its own -----------------------------
QV_XVFB_PID=
end_session() {
  qv_stop_wine "$prefix"
  if [[ -n $QV_XVFB_PID ]]; then
    kill "$QV_XVFB_PID" 2>/dev/null || true
    wait "$QV_XVFB_PID" 2>/dev/null || true
    QV_XVFB_PID=
  fi
}
trap end_session EXIT

start_session() {
  qv_start_xvfb 120
  qv_wine_env "$prefix"
  wineserver -p
}

ask() { wine "$probe" "$@" 2>/dev/null; }

# Paths of this prefix's user, known once the prefix exists.
set_paths() {
  local local_w appdata_w
  local_w=$(ask folder LOCALAPPDATA)
  appdata_w=$(ask folder APPDATA)
  instdir_w="$local_w\\Programs\\Quorvane"
  exe_w="$instdir_w\\Quorvane.exe"
  instdir=$(unix_path "$instdir_w")
  lnk_w="$appdata_w\\Microsoft\\Windows\\Start Menu\\Programs\\Quorvane.lnk"
  lnk=$(unix_path "$lnk_w")
}
unix_path() {
  local p=${1#[Cc]:\\}
  echo "$prefix/drive_c/${p//\\//}"
}

install() { # OPTIONS...
  local rc=0
  wine "$setup" /S "$@" >/dev/null 2>&1 || rc=$?
  expect "installer exit code ($*)" 0 "$rc"
}

# The uninstaller copies itself away and returns at once; its last step
# removes the uninstall entry.
uninstall() {
  wine "$instdir_w\\uninstall.exe" /S >/dev/null 2>&1 || fail "uninstaller did not start"
  local i
  for i in $(seq 1 150); do
    ask values "$uninst_key" >/dev/null || return 0
    sleep 0.2
  done
  fail "uninstall entry still there 30 s after the uninstaller"
}

start_installed() { # ARGS...
  wine "$exe_w" "$@" >/dev/null 2>&1 &
  ask wait 30 || fail "installed Quorvane did not start ($*)"
}

last_log_line() {
  tr -d '\r' <"$instdir/Quorvane.log" | tail -n 1 | sed 's/^[0-9: .-]*| //'
}

run_value() {
  ask values "$run_key" | grep '^Quorvane'$'\t' || true
}

expected_uninst_values() {
  local kb=$(( ($(stat -c %s "$instdir/Quorvane.exe") + $(stat -c %s "$instdir/uninstall.exe")) / 1024 ))
  printf '%s\n' \
    "DisplayIcon"$'\t'"REG_SZ"$'\t'"$exe_w" \
    "DisplayName"$'\t'"REG_SZ"$'\t'"Quorvane" \
    "DisplayVersion"$'\t'"REG_SZ"$'\t'"$version" \
    "EstimatedSize"$'\t'"REG_DWORD"$'\t'"$kb" \
    "InstallLocation"$'\t'"REG_SZ"$'\t'"$instdir_w" \
    "NoModify"$'\t'"REG_DWORD"$'\t'"1" \
    "NoRepair"$'\t'"REG_DWORD"$'\t'"1" \
    "Publisher"$'\t'"REG_SZ"$'\t'"Tarnbrook" \
    "QuietUninstallString"$'\t'"REG_SZ"$'\t'"\"$instdir_w\\uninstall.exe\" /S" \
    "UninstallString"$'\t'"REG_SZ"$'\t'"\"$instdir_w\\uninstall.exe\""
}

# What one install leaves: files, shortcut, uninstall entry, sign-in value.
check_installed() { # ARGS AUTOSTART(0|1) WHAT
  local args=$1 autostart=$2 what=$3
  expect "$what: files in the install folder" "Quorvane.exe uninstall.exe" \
    "$(ls -A "$instdir" | sort | xargs)"
  expect "$what: installed exe is the released one" \
    "$(sha256sum <"$work/zip/Quorvane.exe")" "$(sha256sum <"$instdir/Quorvane.exe")"
  expect "$what: Start-menu shortcut" "$exe_w"$'\t'"$args" "$(ask shortcut "$lnk_w")"
  expect "$what: uninstall entry" "$(expected_uninst_values)" "$(ask values "$uninst_key" | sort)"
  local run=
  if [[ $autostart == 1 ]]; then
    run="Quorvane"$'\t'"REG_SZ"$'\t'"\"$exe_w\"${args:+ $args}"
  fi
  expect "$what: sign-in value" "$run" "$(run_value)"
}

check_removed() { # WHAT
  [[ ! -e $instdir ]] || fail "$1: install folder still there: $(ls -A "$instdir" | xargs)"
  [[ ! -e $lnk ]] || fail "$1: shortcut still there"
  ! ask values "$uninst_key" >/dev/null || fail "$1: uninstall entry still there"
  expect "$1: sign-in value" "" "$(run_value)"
}

unpack_zip() {
  rm -rf "$work/zip"
  mkdir -p "$work/zip"
  unzip -q "$dist/$base.zip" -d "$work/zip"
}

# ---- the cases ------------------------------------------------------------
case_prefix() {
  qv_start_xvfb 120
  qv_new_prefix "$prefix" >"$work/prefix.log" 2>&1 || { cat "$work/prefix.log"; fail "no Wine prefix"; }
}

case_cleanup() {
  rm -rf "$prefix" "$work/zip" "$work/old"
}

case_files() {
  (cd "$dist" && sha256sum -c --strict SHA256SUMS) || fail "sha256sum -c SHA256SUMS"
  expect "files listed in SHA256SUMS" "$base-setup.exe $base.zip" \
    "$(awk '{print $2}' "$dist/SHA256SUMS" | sort | xargs)"
  unzip -tq "$dist/$base.zip" >/dev/null || fail "zip does not test clean"
  expect "files in the zip" "CHANGELOG.md LICENSE Quorvane.exe README.txt" \
    "$(unzip -Z1 "$dist/$base.zip" | sort | xargs)"
  unpack_zip
  local exe=$work/zip/Quorvane.exe size
  size=$(stat -c %s "$exe")
  ((size <= 1572864)) || fail "shipped exe is $size bytes, more than 1.5 MB"
  if x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.debug'; then
    fail "shipped exe keeps debug sections"
  fi
  if x86_64-w64-mingw32-objdump -t "$exe" | grep -q '\]'; then
    fail "shipped exe keeps its symbol table"
  fi
  expect "zip's README.txt" "$(cat "$root/docs/README.txt")" "$(tr -d '\r' <"$work/zip/README.txt")"
  expect "zip's CHANGELOG.md" "$(cat "$root/CHANGELOG.md")" "$(tr -d '\r' <"$work/zip/CHANGELOG.md")"
  expect "zip's LICENSE" "$(cat "$root/LICENSE")" "$(tr -d '\r' <"$work/zip/LICENSE")"
  # PE32+ (optional header magic 0x20b): only 64-bit programs run here.
  expect "installer is a 64-bit program" "0b02" \
    "$(od -An -tx1 -j $(($(od -An -tu4 -j 60 -N 4 "$setup") + 24)) -N 2 "$setup" | tr -d ' ')"
}

# Every mix of the two options, each installed silently and removed again.
case_silent() {
  start_session
  set_paths
  unpack_zip
  local row opts args autostart
  for row in "||0" "/AUTOSTART||1" "/NOUPDATE|/noupdate|0" "/AUTOSTART /NOUPDATE|/noupdate|1"; do
    IFS='|' read -r opts args autostart <<<"$row"
    # shellcheck disable=SC2086
    install $opts
    check_installed "$args" "$autostart" "install ${opts:-(no options)}"
    uninstall
    check_removed "uninstall after ${opts:-(no options)}"
  done

  # The user's own things stay: another sign-in value, a file of theirs
  # in the folder (which therefore stays too).
  wine reg add "HKCU\\$run_key" /v Other /t REG_SZ /d other.exe /f >/dev/null 2>&1
  install /AUTOSTART
  echo mine >"$instdir/notes.txt"
  uninstall
  expect "a file of the user's stays" "notes.txt" "$(ls -A "$instdir" 2>/dev/null | xargs)"
  expect "another sign-in value stays" "Other"$'\t'"REG_SZ"$'\t'"other.exe" \
    "$(ask values "$run_key" | grep '^Other' || true)"
  rm -rf "$instdir"
  wine reg delete "HKCU\\$run_key" /v Other /f >/dev/null 2>&1
}

# The installed exe starts, keeps its log in the install folder, and a new
# session (sign-in) starts it from the Run value with the chosen arguments.
case_autostart() {
  start_session
  set_paths
  unpack_zip
  local row opts args count
  for row in "/AUTOSTART||0" "/AUTOSTART /NOUPDATE|/noupdate|1"; do
    IFS='|' read -r opts args count <<<"$row"
    # shellcheck disable=SC2086
    install $opts
    qv_stop_wine "$prefix"
    wine wineboot >/dev/null 2>&1 || true
    ask wait 30 || fail "$opts: Quorvane not started at sign-in"
    local log
    log=$(tr -d '\r' <"$instdir/Quorvane.log" 2>/dev/null | sed 's/^[0-9: .-]*| //')
    expect "$opts: log path" "Logfile: \"$instdir_w\\Quorvane.log\"" "$(sed -n 2p <<<"$log")"
    expect "$opts: arguments from the Run value" "Arguments count: $count${args:+$'\n'Argument 1: $args}" \
      "$(grep '^Argument' <<<"$log")"
    ask close 15 || fail "$opts: Quorvane did not close"
    expect "$opts: last log line" "Stop log." "$(last_log_line)"
    uninstall
    check_removed "uninstall after $opts"
  done
}

# Installing over an older and over the same version while Quorvane runs,
# and removing it while it runs.
case_running() {
  start_session
  set_paths
  unpack_zip
  # An older release: a different exe (the tests' build of the program)
  # under an older version number, made by the same installer script.
  rm -rf "$work/old"
  mkdir -p "$work/old"
  cp "$build/QuorvaneLocal.exe" "$work/old/Quorvane.exe"
  cp "$work/zip/LICENSE" "$work/old/LICENSE"
  makensis -V1 -NOCD -DQV_VERSION=0.0.0.1 -DQV_STAGE="$work/old" -DQV_ICON="$root/res/Quorvane.ico" \
    -DQV_OUTFILE="$work/old/setup.exe" "$root/installer/Quorvane.nsi" >/dev/null || fail "older installer not made"
  local rc=0
  wine "$work/old/setup.exe" /S >/dev/null 2>&1 || rc=$?
  expect "older installer exit code" 0 "$rc"
  expect "older version installed" "DisplayVersion"$'\t'"REG_SZ"$'\t'"0.0.0.1" \
    "$(ask values "$uninst_key" | grep '^DisplayVersion')"

  local what
  for what in "over the older version" "over the same version"; do
    start_installed /noupdate
    install
    ! ask running || fail "$what: Quorvane still runs after the install"
    expect "$what: last log line of the closed Quorvane" "Stop log." "$(last_log_line)"
    rm -f "$instdir/Quorvane.log" "$instdir/Quorvane.bak"
    check_installed "" 0 "install $what"
  done

  start_installed /noupdate
  uninstall
  ! ask running || fail "Quorvane still runs after the uninstall"
  check_removed "uninstall while running"
}

case_"$case_name"
if ((failures > 0)); then
  echo "$case_name: $failures failure(s)"
  exit 1
fi
echo "$case_name: passed"
