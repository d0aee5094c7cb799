#!/usr/bin/python3
"""A libtorrent peer we do not tune: Debian's python3-libtorrent with the library's defaults, on
127.0.0.1 only, with DHT, local discovery, UPnP and NAT-PMP off, so it finds peers only through the
torrent's tracker, and with several connections per address, as every peer here has 127.0.0.1.
PELLORA_PEER_DEBUG=1 writes every alert to standard error.

  libtorrent-peer.py seed TORRENT FOLDER      checks the content, seeds it, prints "port N" once it
                                              seeds, and runs until its standard input closes
  libtorrent-peer.py download TORRENT FOLDER  downloads into FOLDER over TCP only (the library's
                                              uTP crawls over loopback), prints "first-piece S"
                                              and "finished S" (seconds since the add) and exits
"""

import os
import select
import sys
import time

import libtorrent as lt

DEBUG = bool(os.environ.get("PELLORA_PEER_DEBUG"))


def session(**settings):
    mask = lt.alert_category.status | lt.alert_category.error | lt.alert_category.piece_progress
    return lt.session(settings | {
        "listen_interfaces": "127.0.0.1:0",
        "enable_dht": False,
        "enable_lsd": False,
        "enable_upnp": False,
        "enable_natpmp": False,
        "allow_multiple_connections_per_ip": True,
        "alert_mask": lt.alert_category.all if DEBUG else mask,
    })


def add(ses, torrent, folder):
    params = lt.add_torrent_params()
    params.ti = lt.torrent_info(torrent)
    params.save_path = folder
    return ses.add_torrent(params)


def alerts(ses):
    while True:
        if ses.wait_for_alert(1000) is None:
            continue
        for alert in ses.pop_alerts():
            if DEBUG:
                print(type(alert).__name__, alert.message(), file=sys.stderr)
            if isinstance(alert, lt.torrent_error_alert):
                sys.exit("libtorrent: " + alert.message())
            yield alert


def seed(torrent, folder):
    ses = session()
    handle = add(ses, torrent, folder)
    while not handle.status().is_seeding:
        ses.wait_for_alert(100)
        ses.pop_alerts()
    print("port", ses.listen_port(), flush=True)
    while True:
        readable, _, _ = select.select([sys.stdin], [], [], 1.0)
        if readable and not sys.stdin.buffer.read1(4096):
            break
        for alert in ses.pop_alerts():
            if DEBUG:
                print(type(alert).__name__, alert.message(), file=sys.stderr)


def download(torrent, folder):
    ses = session(enable_outgoing_utp=False)
    began = time.monotonic()
    add(ses, torrent, folder)
    first = None
    for alert in alerts(ses):
        if first is None and isinstance(alert, lt.piece_finished_alert):
            first = time.monotonic() - began
            print("first-piece %.6f" % first, flush=True)
        elif isinstance(alert, lt.torrent_finished_alert):
            print("finished %.6f" % (time.monotonic() - began), flush=True)
            return


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("seed", "download"):
        sys.exit(__doc__)
    (seed if sys.argv[1] == "seed" else download)(sys.argv[2], sys.argv[3])
