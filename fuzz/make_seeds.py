#!/usr/bin/env python3
"""Regenerates the fuzz seed corpora from the camera emulator's real traffic.

usage: fuzz/make_seeds.py <gev-emulator binary> [corpus dir, default fuzz/corpus]

Runs the emulator on 127.0.0.1 inside a private network namespace of its own (only
loopback exists there), talks to it as the producer would (discovery, register and
memory reads, message channel, one stream channel) and writes what it answered, in
each fuzz target's input format, to <corpus>/<target>/emulator-*. The seeds of the
targets that have no network traffic (port access, exported functions) are written
as well.
"""
import os
import socket
import struct
import subprocess
import sys
import time

GVCP_PORT = 3957


def in_private_namespace():
    if os.environ.get("FUZZ_SEEDS_NETNS") == "1":
        return
    env = dict(os.environ, FUZZ_SEEDS_NETNS="1")
    cmd = ["unshare", "--net", "--mount", "--pid", "--fork", "--kill-child", "sh", "-c",
           'ip link set lo up && exec "$0" "$@"', sys.executable] + sys.argv
    sys.exit(subprocess.call(cmd, env=env))


class Camera:
    def __init__(self, binary):
        self.proc = subprocess.Popen([binary, "--bind", "127.0.0.1", "--port", str(GVCP_PORT),
                                      "--events", "20", "--stream", "fps=200"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.proc.stdout.readline()  # "ready"
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(2)
        self.req = 0

    def close(self):
        self.proc.terminate()
        self.proc.wait()

    def command(self, code, body, flags=1):
        self.req = self.req % 65535 + 1
        packet = struct.pack(">BBHHH", 0x42, flags, code, len(body), self.req) + body
        self.sock.sendto(packet, ("127.0.0.1", GVCP_PORT))
        if not flags & 1:
            return None
        while True:
            ack, _ = self.sock.recvfrom(2048)
            if struct.unpack(">H", ack[6:8])[0] == self.req:
                return ack

    def readreg(self, *addresses):
        return self.command(0x80, b"".join(struct.pack(">I", a) for a in addresses))

    def writereg(self, *pairs):
        return self.command(0x82, b"".join(struct.pack(">II", a, v) for a, v in pairs))

    def readmem(self, address, count):
        return self.command(0x84, struct.pack(">IHH", address, 0, count))


def le16(n):
    return struct.pack("<H", n)


def write(corpus, target, name, data):
    os.makedirs(os.path.join(corpus, target), exist_ok=True)
    with open(os.path.join(corpus, target, name), "wb") as f:
        f.write(data)


def gvcp_seeds(cam, corpus):
    # Device script: every acknowledge raw (flags 2) with its id set to the request's
    # (extras 8), in the order the channel's calls below ask for them.
    acks = [cam.readreg(0x0004), cam.readreg(0x0934), cam.readmem(0x200, 512),
            cam.readreg(*range(0xA000, 0xA020, 4)), cam.writereg((0x0938, 3000))]
    script = b"".join(bytes([2, 8]) + le16(len(a)) + a for a in acks)
    calls = (bytes([2]) + struct.pack("<I", 0x200) + le16(512)              # ReadMem First URL
             + bytes([0xA0]) + le16(8) + struct.pack("<I", 0xA000)           # ReadReg 8 registers
             + bytes([1, 0]) + struct.pack("<I", 0x938))                     # WriteReg 1 register
    caps = struct.unpack(">I", acks[1][8:12])[0] & 0xFF
    write(corpus, "gvcp_ack", "emulator-session",
          le16(len(script)) + script + bytes([0, 1, caps]) + calls)
    # The same answers mangled: cut short, wrong code, wrong length.
    mangled = bytes([2 | 64, 8]) + le16(len(acks[0])) + acks[0] + le16(10) \
        + bytes([2 | 16, 8]) + le16(len(acks[1])) + acks[1] + le16(0x85)
    write(corpus, "gvcp_ack", "emulator-mangled", le16(len(mangled)) + mangled + bytes([0, 0, caps]))
    return acks[2][12:]


def discovery_seeds(cam, corpus):
    ack = cam.command(0x0002, b"")
    # control 0, one round of one raw datagram.
    write(corpus, "discovery", "emulator-answer", bytes([0, 0, 1]) + le16(len(ack)) + ack)
    twice = bytes([0, 1, 1]) + le16(len(ack)) + ack + bytes([1]) + le16(len(ack)) + ack
    write(corpus, "discovery", "emulator-answer-twice", twice)
    write(corpus, "discovery", "emulator-short", bytes([0, 0, 1]) + le16(200) + ack[:200])


def first_url_seeds(first_url, corpus):
    body = first_url.ljust(512, b"\0")[:512] + bytes([40] * 12)  # then the URL info buffer sizes
    # Download in 64-byte chunks, then whole, then reads near the end.
    write(corpus, "first_url", "emulator-url", bytes([0]) + body + bytes([0, 15, 1, 2, 3, 0x22]))
    write(corpus, "first_url", "emulator-url-standard", bytes([0]) + body + bytes([4 | 0x80, 0, 63, 3, 4, 0]))


def message_seeds(cam, corpus):
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.bind(("127.0.0.1", 0))
    listener.settimeout(2)
    port = listener.getsockname()[1]
    cam.writereg((0x0A00, 2))  # control privilege, needed for register writes
    cam.writereg((0x0B10, 0x7F000001), (0x0B14, 100), (0x0B18, 0), (0x0B00, port))
    messages = []
    while len(messages) < 4:
        m, sender = listener.recvfrom(2048)
        messages.append(m)
        listener.sendto(struct.pack(">HHHH", 0, struct.unpack(">H", m[2:4])[0] + 1, 0,
                                    struct.unpack(">H", m[6:8])[0]), sender)
    cam.writereg((0x0B00, 0))
    # A wait object, 3 buffers; each message sent raw (op 0, sel 1), one taken (op 4)
    # after every two; the same message again answers from the stored acknowledge.
    seed = bytes([1, 3])
    for i, m in enumerate(messages):
        seed += bytes([0, 1]) + le16(len(m)) + m
        if i % 2:
            seed += bytes([4, 0, 1])
    seed += bytes([0, 1]) + le16(len(messages[-1])) + messages[-1] + bytes([7, 0, 2])
    write(corpus, "message_channel", "emulator-events", seed)
    # Device events: register (op 5), then each message sent (op 0) and taken (op 2)
    # into a 576-byte buffer and decoded over its whole length (how 4).
    seed = bytes([5])
    for m in messages:
        seed += bytes([0]) + le16(len(m)) + m + bytes([2, 1, 4]) + le16(64) * 4
    write(corpus, "device_events", "emulator-events", seed)


def gvsp_seeds(cam, corpus):
    # A small frame in packets of 100 payload bytes: 64 x 8 pixels of 8 bits.
    receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    receiver.bind(("127.0.0.1", 0))
    receiver.settimeout(2)
    port = receiver.getsockname()[1]
    cam.writereg((0xA000, 64), (0xA004, 8), (0x0D04, 136), (0x0D18, 0x7F000001), (0x0D00, port))
    payload = struct.unpack(">I", cam.readreg(0xA00C)[8:12])[0]
    cam.writereg((0xA014, 1))
    packets = []
    blocks = set()
    while len(blocks) < 4:
        p, _ = receiver.recvfrom(2048)
        packets.append(p)
        blocks.add(struct.unpack(">H", p[2:4])[0])
    cam.writereg((0xA018, 1), (0x0D00, 0))
    # Drop packets of a frame caught halfway.
    first = min(i for i, p in enumerate(packets) if (p[4] & 0x7F) == 1)
    packets = packets[first:]
    # Header: standard ids, resend on, packet size 136 (slot 100); 3 buffers of the
    # payload size, packet time-out 40 ms, frame retention 200 ms.
    head = bytes([0x82]) + le16(136) + bytes([2]) + le16(payload) + bytes([40, 200])
    for _ in range(3):
        head += le16(payload) + bytes([48, 0x10, 48])
    seed = head
    prev = None
    for p in packets:
        block = struct.unpack(">H", p[2:4])[0]
        fmt = p[4] & 0x7F
        pid = struct.unpack(">I", p[4:8])[0] & 0xFFFFFF
        length = len(p) - 8
        kind = {1: 0, 3: 1, 2: 2}.get(fmt, 3)
        kind |= (0 if block == prev else 1) << 4
        prev = block
        seed += bytes([0, kind])
        if kind & 3 == 3:
            seed += bytes([fmt])
        if fmt != 1:
            seed += bytes([pid]) if pid < 255 else bytes([255]) + struct.pack("<I", pid)
        if fmt == 3:
            seed += bytes([0]) if length == 100 else bytes([200]) + le16(length)
        else:
            seed += bytes([length & 0xFF])
        seed += bytes([11])  # deliver
    seed += bytes([12, 12 | 0x10, 12])  # retrieve and queue again
    write(corpus, "gvsp", "emulator-frames", seed)


def fake_seeds(corpus):
    # Port access: reads and writes of the first registers of each port, the XML start.
    write(corpus, "port_access", "registers", bytes([0, 0, 4, 0, 0, 3, 1, 1, 4, 0, 0, 3, 1, 2, 2, 0, 3, 16]))
    write(corpus, "port_access", "stacked", bytes([2, 3, 3, 4, 0, 0, 3, 4, 4, 4, 0, 3, 8, 0]))
    write(corpus, "gige_port_access", "registers", bytes([0, 0, 4, 0, 0, 3, 1, 1, 4, 0, 0, 3, 1, 2, 2, 0, 3, 16]))
    # Exported functions: open the tree, a stream, announce, queue, start, wait, stop.
    seq = bytes([3, 3, 6, 6, 0, 0, 7, 6, 0, 10, 6, 0, 1, 15, 6, 0, 0, 17, 6, 0, 3, 3, 2, 22, 6, 0, 6, 1])
    write(corpus, "exports", "open-tree", seq)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    in_private_namespace()
    binary = sys.argv[1]
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "corpus")
    cam = Camera(binary)
    try:
        first_url = gvcp_seeds(cam, corpus)
        first_url = first_url.split(b"\0")[0]
        discovery_seeds(cam, corpus)
        first_url_seeds(first_url, corpus)
        message_seeds(cam, corpus)
        gvsp_seeds(cam, corpus)
    finally:
        cam.close()
    fake_seeds(corpus)
    return 0


if __name__ == "__main__":
    sys.exit(main())
