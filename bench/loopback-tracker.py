#!/usr/bin/python3
"""A BitTorrent HTTP tracker on 127.0.0.1 for the torrent benchmarks, in a process of its own as
the peers are. Every announcer of an info hash hears of every other one (compact peer list) until
it announces that it stopped. A peer is the loopback address it names (else the address it
announced from) and its port.

  loopback-tracker.py   listens on a free port of 127.0.0.1, prints "port N", then
                        "swarm HEX COUNT" whenever the number of peers of an info hash changes,
                        and runs until its standard input closes

libtorrent asks a tracker on the loopback address only under /announce.
"""

import ipaddress
import socket
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

swarms = {}  # raw info hash -> set of (packed IPv4 address, port)
lock = threading.Lock()


def bencoded(value):
    if isinstance(value, int):
        return b"i%de" % value
    if isinstance(value, str):
        value = value.encode()
    if isinstance(value, bytes):
        return b"%d:%s" % (len(value), value)
    if isinstance(value, dict):
        return b"d" + b"".join(bencoded(k) + bencoded(value[k]) for k in sorted(value)) + b"e"
    raise TypeError(type(value))


def loopback(text):
    try:
        address = ipaddress.IPv4Address(text)
    except ValueError:
        return None
    return address.packed if address.is_loopback else None


class Tracker(BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path != "/announce":
            self.reply(404, b"")
            return
        query = urllib.parse.parse_qs(url.query, encoding="latin-1")
        try:
            info_hash = query["info_hash"][0].encode("latin-1")
            port = int(query["port"][0])
        except (KeyError, ValueError):
            self.reply(200, bencoded({"failure reason": "bad announce"}))
            return
        named = query.get("ip", [""])[0]
        address = loopback(named) or loopback(self.client_address[0]) or loopback("127.0.0.1")
        peer = (address, port)
        with lock:
            swarm = swarms.setdefault(info_hash, set())
            before = len(swarm)
            if query.get("event", [""])[0] == "stopped":
                swarm.discard(peer)
            else:
                swarm.add(peer)
            peers = b"".join(a + p.to_bytes(2, "big") for a, p in sorted(swarm) if (a, p) != peer)
            if len(swarm) != before:
                print("swarm", info_hash.hex(), len(swarm), flush=True)
        self.reply(200, bencoded({"interval": 60, "min interval": 60, "peers": peers}))

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(ThreadingHTTPServer):
    daemon_threads = True
    address_family = socket.AF_INET

    def handle_error(self, request, client_address):
        pass  # an announcer that hangs up before its answer is no error of the tracker

if __name__ == "__main__":
    if len(sys.argv) != 1:
        sys.exit(__doc__)
    server = Server(("127.0.0.1", 0), Tracker)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("port", server.server_address[1], flush=True)
    while sys.stdin.buffer.read1(4096):
        pass
    server.shutdown()
