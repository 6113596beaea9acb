#!/usr/bin/env python3
"""Records the seed corpora of the receive-path fuzz targets from the simulator.

Runs vyx-dvrsim in a few configurations with vyx-probe (live, and playback
with the calendar and the play buttons) talking to it through a recording
proxy on 127.0.0.1, and writes what the DVR sent on a connection, with the
client's later control requests between, in the input form of
fuzz/receive/receive_harness.h:
  fuzz/corpus/fuzz_live_receive/*      fuzz/corpus/fuzz_playback_receive/*
Each seed is one connection: a further channel from its OPTIONS reply (setup
bit 0 clear), or channel 0 from its first interleaved frame after the
handshake (bit 0 set). Seeds are cut at about 48 KiB. The same recordings
give the older targets' seeds in their own input forms: each handshake reply
of channel 0 with its request (fuzz_session_rtsp), the control reply bodies
(fuzz_session_reply) and the video RTP packets of a few frames
(fuzz_depacketizer). The targets that read no DVR bytes (DNS, DDNS, site
book, recording parsers) get a few seeds written here.

usage: fuzz/record_corpus.py [BUILD_DIR]   (default build/default: vyx-dvrsim, vyx-probe)
"""
import os
import socket
import struct
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "default")
SIM = os.path.join(BUILD, "tools", "dvrsim", "vyx-dvrsim")
PROBE = os.path.join(BUILD, "tools", "probe", "vyx-probe")
CORPUS = os.path.join(HERE, "corpus")
MAX_SEED = 48 * 1024

# receive_harness.cpp: GET_PARAMETER codes a request record can name
# (which = 5 + 6 * index), and the protocol versions of setup bits 1-2.
REQUEST_CODES = [0x13, 0x16, 0x19, 0x21, 0x23, 0x25, 0x31]
VERSIONS = [5, 7, 8, 9]
ASK_LOGIN, ASK_LIVETRANSFER = 0x10, 0x16


class Proxy:
    """Forwards 127.0.0.1 connections to the simulator and records both directions."""

    def __init__(self, target_port):
        self.target = target_port
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(32)
        self.port = self.listener.getsockname()[1]
        self.connections = []  # per accepted connection: [(direction, bytes)]
        self.lock = threading.Lock()
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.target))
            with self.lock:
                events = []
                self.connections.append(events)
            for src, dst, d in ((client, server, "c"), (server, client, "s")):
                threading.Thread(target=self.pump, args=(src, dst, d, events), daemon=True).start()

    def pump(self, src, dst, direction, events):
        while True:
            try:
                data = src.recv(65536)
            except OSError:
                data = b""
            if not data:
                for s in (src, dst):
                    try:
                        s.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                return
            with self.lock:
                events.append((direction, data))
            try:
                dst.sendall(data)
            except OSError:
                return


def requests(data):
    """(method, control code or None) of each whole request in the client's bytes."""
    out = []
    while True:
        end = data.find(b"\r\n\r\n")
        if end < 0:
            return out
        head = data[:end].decode("latin-1")
        length = 0
        for line in head.split("\r\n"):
            if line.lower().startswith("content-length:"):
                length = int(line.split(":", 1)[1])
        body = data[end + 4:end + 4 + length]
        code = body[8] if body.startswith(b"VYXC") and len(body) > 8 else None
        out.append((head.split(" ", 1)[0], code))
        data = data[end + 4 + length:]


def seed(events, setup, from_play):
    """The records of one connection; from_play: start at the first frame after the PLAY."""
    out = bytearray([setup])
    sent = b""
    seen_play = not from_play
    started = not from_play
    for direction, data in events:
        if direction == "c":
            before = len(requests(sent))
            sent += data
            for method, code in requests(sent)[before:]:
                if method == "PLAY":
                    seen_play = True
                if started and method == "GET_PARAMETER" and code in REQUEST_CODES \
                        and code not in (ASK_LOGIN, ASK_LIVETRANSFER):
                    which = 5 + 6 * REQUEST_CODES.index(code)
                    out += bytes([(which << 2) | 1])
            continue
        if not started:
            if not seen_play:
                continue
            at = min((i for i in (data.find(b"$\x00"), data.find(b"$\x01")) if i >= 0), default=-1)
            if at < 0:
                continue
            data = data[at:]
            started = True
        for off in range(0, len(data), 65535):
            part = data[off:off + 65535]
            out += b"\x00" + struct.pack(">H", len(part)) + part
        if len(out) >= MAX_SEED:
            break
    return bytes(out[:MAX_SEED])


# fuzz_session_rtsp: the pending request as the target's first byte.
RTSP_COMMANDS = {"OPTIONS": 1, "DESCRIBE": 2, "SETUP": 3, "GET_PARAMETER": 4, "TEARDOWN": 5, "PLAY": 6}


def units(data):
    """Splits what the DVR sent into ("reply", bytes, body) and ("frame", channel byte, payload)."""
    out = []
    pos = 0
    while pos + 4 <= len(data):
        if data[pos] == 0x24:
            length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
            if pos + 4 + length > len(data):
                break
            out.append(("frame", data[pos + 1], data[pos + 4:pos + 4 + length]))
            pos += 4 + length
        elif data.startswith(b"RTSP", pos):
            end = data.find(b"\r\n\r\n", pos)
            if end < 0:
                break
            head = data[pos:end].decode("latin-1")
            length = 0
            for line in head.split("\r\n"):
                if line.lower().startswith("content-length:"):
                    length = int(line.split(":", 1)[1])
            whole = data[pos:end + 4 + length]
            out.append(("reply", whole, whole[end + 4 - pos:]))
            pos = end + 4 + length
        else:
            pos += 1
    return out


def older_seeds(name, events):
    """Seeds of fuzz_session_rtsp, fuzz_session_reply and fuzz_depacketizer from one connection."""
    sent = b"".join(d for k, d in events if k == "c")
    received = b"".join(d for k, d in events if k == "s")
    methods = [m for m, _ in requests(sent)]
    parts = units(received)
    replies = [u for u in parts if u[0] == "reply"]
    written = []
    # A reply per request kind, in the order they were answered.
    done = set()
    for method, reply in zip(methods, replies):
        if method in RTSP_COMMANDS and method not in done:
            done.add(method)
            written.append(("fuzz_session_rtsp", f"{name}-{method.lower()}", bytes([RTSP_COMMANDS[method]]) + reply[1]))
    # Control bodies, each as a live-loop (1) and a playback-loop (2) reply of channel 0.
    bodies = bytearray()
    for _, _, body in replies:
        if body[:4] in (b"VYXC", b"VYXV") and len(body) % 4 == 0 and len(body) <= 1020:
            for kind in (1, 2):
                bodies += bytes([kind, len(body) // 4, 0]) + body
    if bodies:
        written.append(("fuzz_session_reply", f"{name}-bodies", bytes(bodies)))
    # The video packets of up to 12 frames: each packet whole (op 0x80, 16-bit
    # length low byte first), the batch handed over after the marked packet.
    video = bytearray([3, 0])
    frames = 0
    for kind, channel, payload in parts:
        if kind != "frame" or channel != 0 or len(payload) < 12:
            continue
        video += bytes([0x80, len(payload) & 0xFF, len(payload) >> 8]) + payload
        if payload[1] & 0x80:
            video.append(1)
            frames += 1
            if frames == 12 or len(video) > MAX_SEED:
                break
    if frames:
        written.append(("fuzz_depacketizer", f"{name}-frames", bytes(video)))
    return written


def run(name, sim_args, probe_args, playback):
    sim = subprocess.Popen([SIM, "--port", "0", "--max-channel", "2", "--size", "352x240", "--fps", "5"] + sim_args,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        line = sim.stdout.readline()
        port = int(line.rsplit(":", 1)[1])
        proxy = Proxy(port)
        subprocess.run([PROBE, "--host", "127.0.0.1", "--port", str(proxy.port), "--user", "admin",
                        "--password", "1111"] + probe_args, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120, check=False)
        proxy.listener.close()
    finally:
        sim.terminate()
        sim.wait()
    target = "fuzz_playback_receive" if playback else "fuzz_live_receive"
    version = next((int(a) for p, a in zip(sim_args, sim_args[1:]) if p == "--protocol-version"), 8)
    vbits = VERSIONS.index(min(VERSIONS, key=lambda v: abs(v - version))) << 1
    play = 0x40 if playback else 0  # playback seeds start playing
    os.makedirs(os.path.join(CORPUS, target), exist_ok=True)
    written = 0
    with proxy.lock:
        connections = list(proxy.connections)
    for index, events in enumerate(connections[:2]):
        setup = vbits | play | (1 if index == 0 else 0)
        data = seed(events, setup, from_play=index == 0)
        if len(data) <= 1:
            continue
        path = os.path.join(CORPUS, target, f"{name}-ch{index}")
        with open(path, "wb") as f:
            f.write(data)
        written += 1
        print(f"{path}: {len(data)} bytes")
    if connections:
        for target, seed_name, data in older_seeds(name, connections[0]):
            os.makedirs(os.path.join(CORPUS, target), exist_ok=True)
            path = os.path.join(CORPUS, target, seed_name)
            with open(path, "wb") as f:
                f.write(data[:MAX_SEED])
            written += 1
            print(f"{path}: {len(data[:MAX_SEED])} bytes")
    return written


def written_seeds():
    """Seeds of the targets whose bytes do not come from a DVR, made here."""
    dns = bytes.fromhex("1234818000010001000000000364767207657861"
                        "6d706c6503636f6d0000010001c00c000100010000"
                        "0e1000047f000001")
    ddns = (b"HTTP/1.1 302 Found\r\nServer: ddns\r\nLocation: http://127.0.0.1:5445/\r\n\r\n"
            b"<html><a HREF=\"http://127.0.0.1:5445/index.html\">DVR</a></html>")
    ddns_error = b"HTTP/1.1 200 OK\r\nServer: ddns\r\nLocation: x\r\n\r\nDVR_Error=1"
    columns = [["Office", "Shop"], ["127.0.0.1", "dvr.example.com"], ["5445", "5445"], ["admin", "admin"],
               ["1111", "secret"]]
    book = "\r\n".join("\t".join(c + [""] * 98) for c in columns).encode()
    sps = bytes.fromhex("6742001eab40b04b20")
    au = b"\x00\x00\x00\x01" + sps + b"\x00\x00\x00\x01\x68\xce\x38\x80" + b"\x00\x00\x00\x01\x65\x88\x84\x00\x10"
    # the clock: 13-byte steps, odd first byte a sender report (NTP s, fraction, RTP), even a frame
    clock = b"\x00" + b"".join([b"\x01" + struct.pack(">III", 3974400000 + i, 0, 90000 * i) +
                                b"\x00" + struct.pack(">I", 1) + b"\x00\x00\x00" + struct.pack(">I", 90000 * i + 3000)
                                for i in range(4)])
    return [("fuzz_dns_reply", "a-record", dns), ("fuzz_ddns_reply", "link", ddns),
            ("fuzz_ddns_reply", "error", ddns_error), ("fuzz_site_book", "two-sites", book),
            ("fuzz_record_parsers", "access-unit", b"\x01" + au), ("fuzz_record_parsers", "clock", clock)]


def main():
    for tool in (SIM, PROBE):
        if not os.access(tool, os.X_OK):
            sys.exit(f"missing {tool}: build vyx-dvrsim and vyx-probe (default preset)")
    live = ["--seconds", "3"]
    n = 0
    n += run("live", [], live, False)
    n += run("live-v6-stapa-audio-motion",
             ["--protocol-version", "6", "--stap-a", "--audio", "--motion", "0x5", "--motion-period", "200"],
             live, False)
    n += run("live-rtcp-keepalive-mtu500", ["--no-get-parameter", "--mtu", "500", "--device-type", "200"],
             live, False)
    clock = ["--clock", "2025-06-15T12:00:00", "--dls", "2025-06-15T02:00:00/2025-06-16T02:00:00"]
    n += run("playback", clock,
             ["--playback", "--days", "2025-06", "--day", "2025-06-15", "--at", "2025-06-15 11:59:00",
              "--speed", "play,ff,ff,pause,step+,step-,rew,play", "--seconds", "6"], True)
    n += run("playback-v6", clock + ["--protocol-version", "6"],
             ["--playback", "--days", "2025-06", "--day", "2025-06-14", "--at", "2025-06-14 23:59:30",
              "--speed", "play,pause,step+", "--seconds", "4"], True)
    for target, seed_name, data in written_seeds():
        os.makedirs(os.path.join(CORPUS, target), exist_ok=True)
        with open(os.path.join(CORPUS, target, seed_name), "wb") as f:
            f.write(data)
        n += 1
    print(f"{n} seeds")


if __name__ == "__main__":
    main()
