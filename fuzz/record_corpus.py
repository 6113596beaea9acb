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
handshake (bit 0 set). Seeds are cut at about 48 KiB.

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
    return written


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
    print(f"{n} seeds")


if __name__ == "__main__":
    main()
