#!/usr/bin/env python3
"""Writes the seed corpora of the ToF producer's fuzz targets (no network involved).

usage: fuzz/make_tof_seeds.py [corpus dir, default fuzz/corpus]

tof_port_settings: access scripts in TofPortSettingsFuzzer.cpp's format (the description
read in chunks, format and component changes, refused writes); tof_processing_exact:
frames in TofProcessingExactFuzzer.cpp's format (small and full sensors,
every range and confidence format, unaligned buffers, short outputs, incomplete frames).
"""
import os
import re
import struct
import sys

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "fuzz", "corpus")


def write(target, name, data):
    d = os.path.join(corpus, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# --- tof_port_settings: the register list in table order, as the fuzzer indexes it.
with open(os.path.join(top, "Host", "tarnoHostProducer", "TarnoRegisterList.def")) as f:
    names = re.findall(r"^TARNO_REGISTER\((\w+),", f.read(), re.M)
index = {n: i for i, n in enumerate(names)}


def host(name, offset=0):
    return struct.pack("<BB", index[name], offset)


def read_host(name, size=4, offset=0):
    return bytes([0x08]) + host(name, offset) if size == 4 else bytes([0x00]) + host(name, offset) + struct.pack("<H", size)


def write_value(name, value_index):
    return bytes([0x08 | 0x10 | 0x01]) + host(name) + bytes([value_index])


VALUES = [0, 1, 2, 3, 5, 0x01080001, 0x01100005, 0x01100007, 0x02180014, 0x026000C0, 0x011000B8,
          0x010800C6, 0x011000C7, 0xFFFFFFFF, 0x7FC00000, 0x461C4000]


def v(x):
    return VALUES.index(x)


chunks = b"".join(bytes([0x02]) + struct.pack("<IH", off, 512) for off in range(0, 6 * 512, 512))
write("tof_port_settings", "description-chunks", chunks + bytes([0x02]) + struct.pack("<IH", 101150, 64))
write("tof_port_settings", "range-c16", write_value("ComponentSelector_pValue", v(1)) +
      write_value("PixelFormat_pValue", v(0x011000B8)) + read_host("PayloadSize_pValue") +
      read_host("Scan3dCoordinateScale_pValue") + read_host("Scan3dAxisMax_pValue"))
write("tof_port_settings", "confidence8-disable", write_value("ComponentSelector_pValue", v(2)) +
      write_value("PixelFormat_pValue", v(0x010800C6)) + write_value("ComponentEnable_pValue", v(0)) +
      write_value("ComponentSelector_pValue", v(0)) + write_value("PixelFormat_pValue", v(0x01080001)) +
      read_host("PayloadSize_pValue"))
write("tof_port_settings", "refused-writes", write_value("PayloadSize_pValue", v(0)) +
      bytes([0x0B]) + struct.pack("<I", 16) + b"abcd" + write_value("ComponentSelector_pValue", v(3)))
write("tof_port_settings", "camera-registers", read_host("SensorWidth_pValue") + read_host("DeviceVendorName_pValue", 32) +
      read_host("WorkingRangeMax_pValue", 4, 2) + bytes([0x0E]) + struct.pack("<H", 0x0934) +
      bytes([0x0D]) + struct.pack("<H", 0x0A00) + b"\x00\x00\x00\x02")
write("tof_port_settings", "any-address", bytes([0x04]) + struct.pack("<QH", 0xC00C0000 - 2, 8) +
      bytes([0x04]) + struct.pack("<QH", 0xFFFFFFFFFFFFFFFE, 4))


# --- tof_processing_exact
def frame(flags, small=(8, 6), enables=7, formats=(2, 4, 7), invalid=(0, 0, 0), align=0, pixels=b""):
    out = bytes([flags])
    if not flags & 1:
        out += bytes(small)
    out += bytes([enables]) + bytes(formats) + struct.pack("<3I", *invalid) + bytes([align])
    return out + pixels


pix = bytes(range(1, 250)) + b"\x00\x00\xff\xff"
nan = 0x7FC00000
write("tof_processing_exact", "small-default", frame(0, pixels=pix))
write("tof_processing_exact", "small-c16-conf8-unaligned", frame(0, formats=(2, 5, 6), invalid=(0, 0, 0x47000000),
                                                           align=0x5, pixels=pix))
write("tof_processing_exact", "small-mono16-mono8", frame(0, (13, 7), 7, (2, 2, 0), (nan, nan, nan), 0xF, pix))
write("tof_processing_exact", "full-sensor", frame(1, pixels=pix))
write("tof_processing_exact", "short-output", frame(0 | 64, pixels=pix + b"\x10\x20\x30"))
write("tof_processing_exact", "incomplete", frame(0 | 32, pixels=pix))
write("tof_processing_exact", "wrong-geometry", frame(0 | 8, pixels=struct.pack("<HH", 8, 11) + pix))
write("tof_processing_exact", "raw-intrinsics", frame(0 | 2, pixels=b"") [:3] + struct.pack("<3I", nan, 0, 0xBF800000) +
      frame(0)[3:] + pix)
write("tof_processing_exact", "unsupported-format", frame(0, formats=(2, 3, 0xFF), pixels=struct.pack("<I", 0x12345678) + pix))
