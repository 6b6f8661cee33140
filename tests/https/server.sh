#!/usr/bin/env bash
# The release server of one desktop of the HTTPS suite, started as that
# desktop's setup (desktop.sh --setup) and ended before it goes:
#   server.sh start DESKTOP_DIR | stop DESKTOP_DIR
# Its run folder is DESKTOP_DIR/https-server: a throwaway CA that the
# tests trust in the desktop's Wine prefix, a second CA that nobody trusts,
# a certificate for "localhost" from each, the server's ports ("ports",
# chosen free by the server), its scenario and record. The trusted
# certificate names 127.0.0.1 as well: another host that a redirect can
# lead to and WinINet will follow. The tests find the folder through
# DESKTOP_DIR/env.suite (QV_HTTPS_RUN_DIR).
set -euo pipefail
action=$1
dir=$2/https-server
here=$(cd "$(dirname "$0")" && pwd)

stop_server() {
  [[ -f $dir/server.pid ]] || return 0
  local pid
  pid=$(cat "$dir/server.pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 40); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$dir/server.pid"
}

if [[ $action == stop ]]; then
  stop_server
  exit 0
fi
[[ $action == start ]] || { echo "usage: $0 start|stop DESKTOP_DIR" >&2; exit 2; }
source "$here/../../scripts/wine-env.sh"
qv_require openssl command -v openssl
qv_require "python3 (/usr/bin/python3)" test -x /usr/bin/python3

stop_server
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"

make_ca() {  # NAME
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -sha256 \
    -subj "/CN=Quorvane test CA $1" -keyout "$1.key" -out "$1.crt" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    2>/dev/null
}
make_leaf() {  # NAME CA NAMES
  openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=localhost" \
    -keyout "$1.key" -out "$1.csr" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nkeyUsage=digitalSignature,keyEncipherment\n' "$3" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.crt" -CAkey "$2.key" -CAcreateserial \
    -days 2 -sha256 -extfile "$1.ext" -out "$1.crt" 2>/dev/null
  # The server sends its CA along, as servers send their intermediates: a
  # client that lacks the CA then sees an untrusted root (12045) instead
  # of a chain it cannot complete.
  cat "$1.crt" "$2.crt" >"$1.chain.crt"
}
make_ca ca
make_ca ca-untrusted
make_leaf localhost ca DNS:localhost,DNS:127.0.0.1,IP:127.0.0.1
make_leaf localhost-untrusted ca-untrusted DNS:localhost

/usr/bin/python3 "$here/release_server.py" --dir "$dir" </dev/null >"$dir/server.out" 2>&1 &
echo $! >"$dir/server.pid"

# Up once it has written the ports it took and the https one answers.
for _ in $(seq 1 200); do
  if [[ -f $dir/ports ]]; then
    https_port=$(awk '$1 == "https" { print $2 }' "$dir/ports")
    if (exec 3<>"/dev/tcp/127.0.0.1/$https_port") 2>/dev/null; then
      printf 'export QV_HTTPS_RUN_DIR=%q\n' "$dir" >"$2/env.suite"
      echo "release server: $(tr '\n' ' ' <"$dir/ports")(pid $(cat "$dir/server.pid"))"
      exit 0
    fi
  fi
  if ! kill -0 "$(cat "$dir/server.pid")" 2>/dev/null; then
    echo "release server did not start:" >&2
    cat "$dir/server.out" >&2
    exit 1
  fi
  sleep 0.05
done
echo "release server did not answer on its port within 10 s:" >&2
cat "$dir/server.out" >&2
stop_server
exit 1
