#!/usr/bin/python3
"""A libtorrent peer we do not tune: Debian's python3-libtorrent with the library's defaults, on
one loopback address only (127.0.0.1 unless told another), with DHT, local discovery, UPnP and
NAT-PMP off, so it finds peers only through the torrent's tracker, and with several connections per
address, as most peers here share 127.0.0.1. Its torrents start as soon as they are added, as a
streaming client's do, not at the session's next queueing pass. PELLORA_PEER_DEBUG=FILE appends to FILE
what shows a start's course (connections, handshakes, chokes, block requests, finished pieces and
trackers' answers), a line an alert, each with the monotonic clock's milliseconds and the peer's
role, so that the peers' lines sort in with the benchmark's own.

  libtorrent-peer.py seed TORRENT FOLDER [ADDRESS]
                                              checks the content, seeds it on ADDRESS (named to the
                                              tracker too), prints "port N" once it seeds, and runs
                                              until its standard input closes
  libtorrent-peer.py download TORRENT FOLDER  downloads into FOLDER over TCP only (the library's
                                              uTP crawls over loopback), prints "first-piece S"
                                              and "finished S" (seconds since the add) and exits
  libtorrent-peer.py stream TORRENT FOLDER FROM LENGTH
                                              streams as a player beside the library would: ticking
                                              ten times a second, added sequential, the pieces of
                                              LENGTH bytes from byte FROM
                                              (counted from the end when negative) given deadlines
                                              200 ms and then 100 ms a piece apart; prints
                                              "first-piece S" and "range S" once they are all in
"""

import os
import select
import sys
import time

import libtorrent as lt

DEBUG = bool(os.environ.get("PELLORA_PEER_DEBUG"))
# The command and what follows the folder: "seed 127.0.0.2", "stream -1048576 1048576".
ROLE = " ".join(sys.argv[1:2] + sys.argv[4:])
TRACE = open(os.environ["PELLORA_PEER_DEBUG"], "a", buffering=1) if DEBUG else None
# Of the peer log (every message sent and received), the lines of a connection's start and its chokes.
KEPT_PEER_LOG = ("HANDSHAKE", "CHOKE", "INTERESTED", "BITFIELD", "HAVE_ALL", "CONNECTION", "ALLOWED_FAST")


def trace(name, text):
    print("PEER %.3f %s %s %s" % (time.monotonic() * 1000, ROLE, name, text), file=TRACE)


def trace_alert(alert):
    name = type(alert).__name__
    if name in ("block_finished_alert", "block_uploaded_alert", "picker_log_alert"):
        return
    text = alert.message()
    if name != "peer_log_alert" or any(k in text for k in KEPT_PEER_LOG):
        trace(name, text)


def session(address="127.0.0.1", **settings):
    mask = lt.alert_category.status | lt.alert_category.error | lt.alert_category.piece_progress
    return lt.session(settings | {
        "listen_interfaces": address + ":0",
        "outgoing_interfaces": address,
        "announce_ip": address,
        "enable_dht": False,
        "enable_lsd": False,
        "enable_upnp": False,
        "enable_natpmp": False,
        "allow_multiple_connections_per_ip": True,
        "alert_mask": lt.alert_category.all if DEBUG else mask,
    })


def prompt(params):
    # Started at once: an auto-managed torrent waits for the session's next queueing pass (about a
    # tenth of a second) before it connects to anyone.
    params.flags &= ~(lt.torrent_flags.auto_managed | lt.torrent_flags.paused)
    return params


def add(ses, torrent, folder):
    params = lt.add_torrent_params()
    params.ti = lt.torrent_info(torrent)
    params.save_path = folder
    return ses.add_torrent(prompt(params))


def alerts(ses):
    while True:
        if ses.wait_for_alert(1000) is None:
            continue
        for alert in ses.pop_alerts():
            if DEBUG:
                trace_alert(alert)
            if isinstance(alert, lt.torrent_error_alert):
                sys.exit("libtorrent: " + alert.message())
            yield alert


def seed(torrent, folder, address="127.0.0.1"):
    ses = session(address)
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
                trace_alert(alert)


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


def stream(torrent, folder, start, length):
    # Ticks ten times a second, as our session does while it streams: at the default of twice a
    # second its first connection waits half a second for the tick.
    ses = session(enable_outgoing_utp=False, tick_interval=100)
    info = lt.torrent_info(torrent)
    size, piece = info.total_size(), info.piece_length()
    start = int(start)
    start = max(0, size + start) if start < 0 else start
    end = min(size, start + int(length))
    wanted = set(range(start // piece, (end - 1) // piece + 1))
    began = time.monotonic()
    if DEBUG:
        trace("added", "-")
    params = lt.add_torrent_params()
    params.ti = info
    params.save_path = folder
    params.flags |= lt.torrent_flags.sequential_download
    handle = ses.add_torrent(prompt(params))
    for step, index in enumerate(sorted(wanted)):
        handle.set_piece_deadline(index, 200 + 100 * step)
    first = None
    for alert in alerts(ses):
        if isinstance(alert, lt.piece_finished_alert):
            if first is None:
                first = time.monotonic() - began
                print("first-piece %.6f" % first, flush=True)
            wanted.discard(alert.piece_index)
            if not wanted:
                print("range %.6f" % (time.monotonic() - began), flush=True)
                return


if __name__ == "__main__":
    if sys.argv[1:2] == ["seed"] and len(sys.argv) in (4, 5):
        seed(*sys.argv[2:])
    elif sys.argv[1:2] == ["download"] and len(sys.argv) == 4:
        download(sys.argv[2], sys.argv[3])
    elif sys.argv[1:2] == ["stream"] and len(sys.argv) == 6:
        stream(*sys.argv[2:])
    else:
        sys.exit(__doc__)
