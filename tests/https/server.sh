#!/usr/bin/env bash
# Fixture setup of the HTTPS tests: a throwaway CA that the tests trust in
# their Wine prefix, a second CA that nobody trusts, a certificate for
# "localhost" from each, and the release server started in the background.
# The trusted certificate names 127.0.0.1 as well: another host that a
# redirect can lead to and WinINet will follow.
#   server_start.sh RUN_DIR PORT HTTP_PORT
set -euo pipefail
dir=$1
port=$2
http_port=$3
here=$(cd "$(dirname "$0")" && pwd)

# A server left over from an aborted run would keep the port.
if [[ -f $dir/server.pid ]]; then
  kill "$(cat "$dir/server.pid")" 2>/dev/null || true
fi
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

/usr/bin/python3 "$here/release_server.py" --dir "$dir" --port "$port" --http-port "$http_port" >"$dir/server.out" 2>&1 &
echo $! >"$dir/server.pid"

for _ in $(seq 1 100); do
  if [[ -f $dir/applied ]] || (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    exit 0
  fi
  if ! kill -0 "$(cat "$dir/server.pid")" 2>/dev/null; then
    cat "$dir/server.out" >&2
    exit 1
  fi
  sleep 0.05
done
echo "release server did not start" >&2
exit 1
