#!/usr/bin/env bash
# Signs a PE file in place (Authenticode, SHA-256) with osslsigncode:
#
#   sign.sh FILE
#
#   QV_SIGN_PKCS12         the code-signing certificate and key (PKCS#12)
#   QV_SIGN_PASSFILE       a file holding its password (package.sh makes it),
#   or QV_SIGN_PASSWORD    or the password itself; either way osslsigncode
#                          reads it from a file only this user can read,
#                          never from a command line
#   SOURCE_DATE_EPOCH      the signing time, so that a signed release is
#                          the same bytes from run to run
#   QV_SIGN_TIMESTAMP_URL  (optional) an RFC 3161 time-stamp server: its
#                          stamp replaces the fixed time, and the signature
#                          then outlives the certificate (but differs from
#                          build to build)
set -euo pipefail

file=$1
: "${QV_SIGN_PKCS12:?sign.sh: QV_SIGN_PKCS12 is not set}"
: "${SOURCE_DATE_EPOCH:?sign.sh: SOURCE_DATE_EPOCH is not set}"
command -v osslsigncode >/dev/null || { echo "sign.sh: osslsigncode not found (Debian: osslsigncode)" >&2; exit 1; }

tmp=$(umask 077 && mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pass=${QV_SIGN_PASSFILE:-}
if [[ -z $pass ]]; then
  pass=$tmp/pass
  (umask 077 && printf '%s\n' "${QV_SIGN_PASSWORD-}" >"$pass")
fi

args=(sign -pkcs12 "$QV_SIGN_PKCS12" -readpass "$pass" -h sha256
  -n Quorvane -i "https://github.com/Tarnbrook/Quorvane")
if [[ -n ${QV_SIGN_TIMESTAMP_URL:-} ]]; then
  args+=(-ts "$QV_SIGN_TIMESTAMP_URL")
else
  args+=(-time "$SOURCE_DATE_EPOCH")
fi
if ! osslsigncode "${args[@]}" -in "$file" -out "$tmp/signed" >"$tmp/log" 2>&1; then
  cat "$tmp/log" >&2
  echo "sign.sh: signing $(basename "$file") failed" >&2
  exit 1
fi
cat "$tmp/signed" >"$file"
