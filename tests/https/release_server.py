#!/usr/bin/python3
"""A local stand-in for the GitHub REST API's latest-release endpoint.

The program always asks for the same path, so what it gets is chosen by a
scenario file that the test writes into the run folder (the test runs under
Wine and reaches it as Z:). The server re-reads the file whenever it
changes and confirms the scenario's id in 'applied'. Each request is
recorded as one JSON line in 'requests.log'. Beside the HTTPS port it
serves the same answers over plain http on a second port, the target of a
redirect from https to http. Both ports are free ones the system picks;
the server writes them into 'ports' ("https N" and "http N", one a line)
once it takes connections on them.

Scenario (JSON):
  id       text confirmed in 'applied' once the scenario is in force
  listen   false: no listening socket at all (connections are refused)
  cert     "good" (signed by the CA the test trusts) or "untrusted"
  stall    true: finish TLS, then never answer
  silent   true: accept the connection and never speak TLS
  hold     true: connections of earlier scenarios that are silent or
           still trickling stay as they are; any other scenario ends them
  answers  list of answers for the release path, served in order; the
           last one repeats. Answer: {name, status, headers: [[k, v]],
           body, delay_ms, chunk (send the body chunked in pieces of
           this size), trickle_ms (send it chunked, one byte each time
           this many milliseconds have passed)}
  routes   {path: answer} for other paths (the target of a redirect)
"""
import argparse
import json
import os
import select
import socket
import ssl
import sys
import threading
import time

RELEASE_PATH = "/repos/Tarnbrook/Quorvane/releases/latest"
REASONS = {200: "OK", 302: "Found", 404: "Not Found", 500: "Internal Server Error"}


class State:
    def __init__(self, run_dir):
        self.run_dir = run_dir
        self.lock = threading.Lock()
        self.scenario = {"id": "", "listen": True, "cert": "good", "answers": [], "routes": {}}
        self.stamp = None
        self.generation = 0

    def path(self, name):
        return os.path.join(self.run_dir, name)

    def poll(self):
        """Loads the scenario file when it changed; returns True then."""
        try:
            st = os.stat(self.path("scenario.json"))
        except FileNotFoundError:
            return False
        stamp = (st.st_mtime_ns, st.st_size, st.st_ino)
        if stamp == self.stamp:
            return False
        try:
            with open(self.path("scenario.json"), encoding="utf-8") as f:
                scenario = json.load(f)
        except (OSError, ValueError):
            return False  # half written: the next poll sees the whole file
        self.stamp = stamp
        with self.lock:
            self.scenario = scenario
            self.scenario.setdefault("answers", [])
            self.scenario.setdefault("routes", {})
            self.generation += 1
        return True

    def confirm(self):
        tmp = self.path("applied.tmp")
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(self.scenario.get("id", ""))
        os.replace(tmp, self.path("applied"))

    def next_answer(self, path):
        with self.lock:
            if path == RELEASE_PATH:
                answers = self.scenario["answers"]
                if not answers:
                    return {"name": "none", "status": 500, "body": "no answer set"}
                return answers.pop(0) if len(answers) > 1 else answers[0]
            route = self.scenario["routes"].get(path)
            if route is not None:
                return route
            return {"name": "unknown-path", "status": 404,
                    "body": json.dumps({"message": "Not Found", "status": "404"})}

    def holds(self, generation):
        """Whether a slow connection accepted in that generation goes on."""
        with self.lock:
            if self.generation == generation:
                return True
            return bool(self.scenario.get("hold"))

    def record(self, entry):
        with self.lock:
            with open(self.path("requests.log"), "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
        if len(data) > 65536:
            return None
    head = data.split(b"\r\n\r\n", 1)[0].decode("latin-1")
    lines = head.split("\r\n")
    parts = lines[0].split(" ")
    headers = {}
    for line in lines[1:]:
        if ":" in line:
            k, v = line.split(":", 1)
            headers[k.strip().lower()] = v.strip()
    return {"method": parts[0], "path": parts[1] if len(parts) > 1 else "", "headers": headers}


def send_answer(conn, answer, goes_on):
    delay = answer.get("delay_ms", 0)
    if delay:
        time.sleep(delay / 1000.0)
    status = answer.get("status", 200)
    body = answer.get("body", "").encode("utf-8")
    head = ["HTTP/1.1 %d %s" % (status, REASONS.get(status, "Status")),
            "Content-Type: application/json; charset=utf-8",
            "Connection: close"]
    for k, v in answer.get("headers", []):
        head.append("%s: %s" % (k, v))
    chunk = answer.get("chunk", 0)
    trickle = answer.get("trickle_ms", 0)
    if trickle:
        chunk = 1
    if chunk:
        head.append("Transfer-Encoding: chunked")
        conn.sendall(("\r\n".join(head) + "\r\n\r\n").encode("latin-1"))
        for i in range(0, len(body), chunk):
            piece = body[i:i + chunk]
            conn.sendall(b"%x\r\n" % len(piece) + piece + b"\r\n")
            time.sleep(trickle / 1000.0 if trickle else 0.01)
            if trickle and not goes_on():
                return  # let go: the connection is closed unfinished
        conn.sendall(b"0\r\n\r\n")
    else:
        head.append("Content-Length: %d" % len(body))
        conn.sendall(("\r\n".join(head) + "\r\n\r\n").encode("latin-1") + body)


def serve_connection(state, contexts, raw):
    with state.lock:
        scenario = dict(state.scenario)
        generation = state.generation
    if contexts is not None and scenario.get("silent"):
        state.record({"scenario": scenario.get("id", ""), "silent": True})
        while state.holds(generation):
            time.sleep(0.1)
        raw.close()
        return
    raw.settimeout(30)
    try:
        conn = raw if contexts is None else \
            contexts[scenario.get("cert", "good")].wrap_socket(raw, server_side=True)
    except (ssl.SSLError, OSError) as e:
        state.record({"scenario": scenario.get("id", ""), "tls_error": str(e)})
        raw.close()
        return
    try:
        if scenario.get("stall"):
            state.record({"scenario": scenario.get("id", ""), "stalled": True})
            # Hold the connection open, silent, until the test moves on.
            while state.generation == generation:
                time.sleep(0.1)
            return
        request = read_request(conn)
        if request is None:
            state.record({"scenario": scenario.get("id", ""), "no_request": True})
            return
        answer = state.next_answer(request["path"])
        state.record({"scenario": scenario.get("id", ""), "method": request["method"],
                      "path": request["path"], "ua": request["headers"].get("user-agent", ""),
                      "answer": answer.get("name", "")})
        send_answer(conn, answer, lambda: state.holds(generation))
    except (ssl.SSLError, OSError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def make_context(run_dir, name):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(run_dir, name + ".chain.crt"), os.path.join(run_dir, name + ".key"))
    return ctx


def bound(port):
    """A socket bound to the port (0: a free one), not listening yet.

    The https socket is shared (SO_REUSEPORT) so that a second one can hold
    its port while the first closes: a bound socket that does not listen
    refuses connections, and the port is never free for another program
    meanwhile."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    sock.bind(("127.0.0.1", port))
    return sock


def write_ports(run_dir, ports):
    tmp = os.path.join(run_dir, "ports.tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        for name, port in ports:
            f.write("%s %d\n" % (name, port))
    os.replace(tmp, os.path.join(run_dir, "ports"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--http-port", type=int, default=0)
    args = ap.parse_args()

    state = State(args.dir)
    contexts = {"good": make_context(args.dir, "localhost"),
                "untrusted": make_context(args.dir, "localhost-untrusted")}
    state.poll()

    plain = bound(args.http_port)
    plain.listen(16)
    secure = bound(args.port)
    port = secure.getsockname()[1]
    listening = False
    while True:
        if state.poll() or not listening and state.scenario.get("listen", True):
            want = state.scenario.get("listen", True)
            if want and not listening:
                secure.listen(16)
                listening = True
                if not os.path.exists(state.path("ports")):
                    write_ports(args.dir, [("https", port), ("http", plain.getsockname()[1])])
            elif not want and listening:
                holder = bound(port)
                secure.close()
                secure = holder
                listening = False
            state.confirm()
        listener = secure if listening else None
        sockets = [plain] if listener is None else [listener, plain]
        ready, _, _ = select.select(sockets, [], [], 0.05)
        for sock in ready:
            raw, _ = sock.accept()
            threading.Thread(target=serve_connection,
                             args=(state, contexts if sock is listener else None, raw),
                             daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
