// A small GenTL consumer: lists the cameras a producer finds and shows a few of their
// registers; with --frames it acquires from the first camera.
#include "DepthExport/DepthExporter.h"
#include "GenTLLoader/GenTLLoader.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

using namespace GenTL;

namespace {

const int32_t cDeviceInfoIpAddress = 38645;

struct Options {
    std::string producer;
    bool list = true;
    uint64_t discoveryTimeout_ms = 1000;
    // Acquisition from the first camera; the register defaults are those of our emulator.
    uint32_t frames = 0;
    uint32_t buffers = 8;
    bool allocByProducer = false;
    uint64_t payloadSizeRegister = 0xA00C;
    uint64_t payloadSize = 0;  // overrides the register when set
    uint64_t startRegister = 0xA014;
    uint32_t startValue = 1;
    uint64_t stopRegister = 0xA018;
    uint32_t stopValue = 1;
    uint64_t frameTimeout_ms = 3000;
    std::string pgm = "frame0.pgm";
    std::string camera;                                         // part of the device id; empty: the first camera
    bool littleEndian = false;                                  // registers in host order (the ToF host description's)
    std::vector<std::pair<uint64_t, uint32_t>> registerWrites;  // before the stream opens
    std::string ply, png16, preview;                            // depth files of ToF buffers
};

void Usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s <producer.cti> [--timeout ms] [--frames N [acquisition options]]\n"
                 "Lists the cameras the producer finds. With --frames, grabs N frames from the first camera.\n"
                 "  --buffers B            buffers to announce (default 8)\n"
                 "  --alloc                let the producer allocate the buffers (DSAllocAndAnnounceBuffer)\n"
                 "  --payload-reg ADDR     camera register holding the payload size (default 0xA00C)\n"
                 "  --payload-size BYTES   buffer size instead of the register\n"
                 "  --start-reg ADDR --start-value V   acquisition start (default 0xA014 = 1)\n"
                 "  --stop-reg ADDR --stop-value V     acquisition stop (default 0xA018 = 1)\n"
                 "  --frame-timeout ms     wait per frame (default 3000)\n"
                 "  --pgm FILE             where the first frame goes (default frame0.pgm)\n"
                 "  --camera TEXT          the first camera whose id contains TEXT (default: the first)\n"
                 "  --little-endian        camera registers hold little-endian values (ProducerTarno's\n"
                 "                         host description)\n"
                 "  --reg ADDR=VALUE       write a camera register before acquisition (repeatable)\n"
                 "  --ply FILE             the first point cloud part (Coord3D_ABC32f) as binary PLY,\n"
                 "                         measured points only\n"
                 "  --png16 FILE           the first range map part (Coord3D_C16/Mono16) as 16-bit PNG\n"
                 "  --preview FILE         the same range map as a false-colour PNG (near bright, far\n"
                 "                         dark, no measurement black)\n"
                 "The buffer size is the stream's payload size when the stream reports one (ProducerTarno),\n"
                 "else the payload register's. Multi-part buffers are listed part by part; the first 2D\n"
                 "part of 8 or 16 bits goes to the PGM file.\n",
                 self);
}

std::string LastError(CGenTLLoader& g) {
    GC_ERROR code = 0;
    char text[512] = {0};
    size_t size = sizeof(text);
    g.GCGetLastError(&code, text, &size);
    return std::to_string(code) + " " + text;
}

bool Check(CGenTLLoader& g, GC_ERROR rc, const char* what) {
    if (rc == GC_ERR_SUCCESS) return true;
    std::fprintf(stderr, "%s failed: %d (%s)\n", what, rc, LastError(g).c_str());
    return false;
}

std::string DeviceText(CGenTLLoader& g, IF_HANDLE hIF, const char* id, DEVICE_INFO_CMD cmd) {
    INFO_DATATYPE type = 0;
    char text[512] = {0};
    size_t size = sizeof(text);
    if (g.IFGetDeviceInfo(hIF, id, cmd, &type, text, &size) != GC_ERR_SUCCESS || type != INFO_DATATYPE_STRING) {
        return "?";
    }
    return text;
}

// A few bootstrap registers every GigE Vision camera has.
void ShowRegisters(CGenTLLoader& g, PORT_HANDLE hPort) {
    const struct {
        uint64_t address;
        const char* name;
    } regs[] = {{0x0000, "Version"},
                {0x0004, "Device mode"},
                {0x0934, "GVCP capability"},
                {0x0938, "Heartbeat timeout (ms)"},
                {0x0A00, "Control channel privilege"},
                {0x0D04, "Stream channel packet size"}};
    for (const auto& r : regs) {
        uint8_t raw[4] = {0, 0, 0, 0};
        size_t size = sizeof(raw);
        const GC_ERROR rc = g.GCReadPort(hPort, r.address, raw, &size);
        if (rc != GC_ERR_SUCCESS) {
            std::printf("    %-28s 0x%04" PRIx64 "  error %d\n", r.name, r.address, rc);
            continue;
        }
        // The remote device's registers arrive as the camera stores them: big-endian.
        const uint32_t value = (uint32_t(raw[0]) << 24) | (uint32_t(raw[1]) << 16) | (uint32_t(raw[2]) << 8) | raw[3];
        std::printf("    %-28s 0x%04" PRIx64 "  0x%08x (%u)\n", r.name, r.address, value, value);
    }
    size_t size = 0;
    if (g.GCGetPortURL(hPort, nullptr, &size) == GC_ERR_SUCCESS && size > 0) {
        std::vector<char> url(size, '\0');
        if (g.GCGetPortURL(hPort, url.data(), &size) == GC_ERR_SUCCESS) {
            std::printf("    %-28s %s\n", "Description URL", url.data());
        }
    }
}

// Opens the system and its first interface and updates the interface's camera list.
bool OpenFirstInterface(CGenTLLoader& g, const Options& o, char (&ifId)[256], IF_HANDLE* phIF, uint32_t* pCount) {
    TL_HANDLE hTL = nullptr;
    if (!Check(g, g.TLOpen(&hTL), "TLOpen")) return false;
    if (!Check(g, g.TLUpdateInterfaceList(hTL, nullptr, 0), "TLUpdateInterfaceList")) return false;
    size_t size = sizeof(ifId);
    if (!Check(g, g.TLGetInterfaceID(hTL, 0, ifId, &size), "TLGetInterfaceID")) return false;
    if (!Check(g, g.TLOpenInterface(hTL, ifId, phIF), "TLOpenInterface")) return false;
    if (!Check(g, g.IFUpdateDeviceList(*phIF, nullptr, o.discoveryTimeout_ms), "IFUpdateDeviceList")) return false;
    return Check(g, g.IFGetNumDevices(*phIF, pCount), "IFGetNumDevices");
}

int ListCameras(CGenTLLoader& g, const Options& o) {
    char ifId[256] = {0};
    IF_HANDLE hIF = nullptr;
    uint32_t count = 0;
    if (!OpenFirstInterface(g, o, ifId, &hIF, &count)) return 1;
    size_t size = 0;
    std::printf("%u camera(s) on interface '%s'\n", count, ifId);
    for (uint32_t i = 0; i < count; ++i) {
        char id[512] = {0};
        size = sizeof(id);
        if (!Check(g, g.IFGetDeviceID(hIF, i, id, &size), "IFGetDeviceID")) continue;
        std::printf("[%u] %s\n", i, id);
        std::printf("    %-28s %s\n", "Vendor", DeviceText(g, hIF, id, DEVICE_INFO_VENDOR).c_str());
        std::printf("    %-28s %s\n", "Model", DeviceText(g, hIF, id, DEVICE_INFO_MODEL).c_str());
        std::printf("    %-28s %s\n", "Serial number", DeviceText(g, hIF, id, DEVICE_INFO_SERIAL_NUMBER).c_str());
        std::printf("    %-28s %s\n", "Version", DeviceText(g, hIF, id, DEVICE_INFO_VERSION).c_str());
        std::printf("    %-28s %s\n", "IP address", DeviceText(g, hIF, id, cDeviceInfoIpAddress).c_str());
        DEV_HANDLE hDev = nullptr;
        if (!Check(g, g.IFOpenDevice(hIF, id, DEVICE_ACCESS_READONLY, &hDev), "IFOpenDevice")) continue;
        PORT_HANDLE hPort = nullptr;
        if (Check(g, g.DevGetPort(hDev, &hPort), "DevGetPort")) {
            ShowRegisters(g, hPort);
        }
        Check(g, g.DevClose(hDev), "DevClose");
    }
    return 0;
}

// Camera registers arrive as the camera stores them: big-endian, unless the description
// says little-endian (ProducerTarno's host registers).
bool ReadCameraRegister(CGenTLLoader& g, PORT_HANDLE hPort, uint64_t address, uint32_t* value,
                        bool littleEndian = false) {
    uint8_t raw[4] = {0, 0, 0, 0};
    size_t size = sizeof(raw);
    if (!Check(g, g.GCReadPort(hPort, address, raw, &size), "GCReadPort")) return false;
    *value = littleEndian ? (uint32_t(raw[3]) << 24) | (uint32_t(raw[2]) << 16) | (uint32_t(raw[1]) << 8) | raw[0]
                          : (uint32_t(raw[0]) << 24) | (uint32_t(raw[1]) << 16) | (uint32_t(raw[2]) << 8) | raw[3];
    return true;
}

bool WriteCameraRegister(CGenTLLoader& g, PORT_HANDLE hPort, uint64_t address, uint32_t value,
                         bool littleEndian = false) {
    uint8_t raw[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    if (littleEndian) {
        std::swap(raw[0], raw[3]);
        std::swap(raw[1], raw[2]);
    }
    size_t size = sizeof(raw);
    return Check(g, g.GCWritePort(hPort, address, raw, &size), "GCWritePort");
}

template <class T>
bool PartValue(CGenTLLoader& g, DS_HANDLE hDS, BUFFER_HANDLE hBuffer, uint32_t part, BUFFER_PART_INFO_CMD cmd,
               T* value) {
    INFO_DATATYPE type = 0;
    size_t size = sizeof(T);
    return g.DSGetBufferPartInfo(hDS, hBuffer, part, cmd, &type, value, &size) == GC_ERR_SUCCESS;
}

const char* PartTypeName(size_t type) {
    switch (type) {
        case PART_DATATYPE_2D_IMAGE:
            return "2D image";
        case PART_DATATYPE_3D_IMAGE:
            return "3D image";
        case PART_DATATYPE_CONFIDENCE_MAP:
            return "confidence map";
        default:
            return "other";
    }
}

template <class T>
bool BufferValue(CGenTLLoader& g, DS_HANDLE hDS, BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD cmd, T* value) {
    INFO_DATATYPE type = 0;
    size_t size = sizeof(T);
    return g.DSGetBufferInfo(hDS, hBuffer, cmd, &type, value, &size) == GC_ERR_SUCCESS;
}

uint64_t StreamStatistic(CGenTLLoader& g, DS_HANDLE hDS, uint64_t address) {
    uint64_t value = 0;
    size_t size = sizeof(value);
    return g.GCReadPort(hDS, address, &value, &size) == GC_ERR_SUCCESS ? value : 0;
}

// Mono8 and Mono16 frames as a binary PGM (16-bit samples big-endian, as PGM wants them).
bool WritePgm(const std::string& path, const uint8_t* data, size_t filled, size_t width, size_t height,
              uint64_t pixelFormat) {
    const size_t bits = (pixelFormat >> 16) & 0xFF;
    const size_t bytesPerPixel = bits > 8 ? 2 : 1;
    if (width * height * bytesPerPixel > filled) return false;
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    out << "P5\n" << width << " " << height << "\n" << (bytesPerPixel == 2 ? 65535 : 255) << "\n";
    if (bytesPerPixel == 1) {
        out.write(reinterpret_cast<const char*>(data), std::streamsize(width * height));
    } else {
        std::vector<uint8_t> swapped(width * height * 2);
        for (size_t i = 0; i < width * height; ++i) {
            swapped[2 * i] = data[2 * i + 1];
            swapped[2 * i + 1] = data[2 * i];
        }
        out.write(reinterpret_cast<const char*>(swapped.data()), std::streamsize(swapped.size()));
    }
    return bool(out);
}

struct Tally {
    uint32_t frames = 0;
    uint32_t incomplete = 0;
    uint32_t timeouts = 0;
    uint64_t bytes = 0;
    bool pgmWritten = false;
    DepthExport::CDepthExporter* depth = nullptr;
};

// Lists the parts of a multi-part buffer; writes the first 2D part of 8 or 16 bits as PGM.
// False when the buffer is not multi-part.
bool ShowParts(CGenTLLoader& g, DS_HANDLE hDS, BUFFER_HANDLE hBuffer, const Options& o, bool print, Tally* t) {
    uint32_t count = 0;
    if (g.DSGetNumBufferParts(hDS, hBuffer, &count) != GC_ERR_SUCCESS || count == 0) return false;
    if (print) std::printf("Multi-part buffer of %u parts:\n", count);
    std::vector<DepthExport::SPart> parts;
    for (uint32_t i = 0; i < count; ++i) {
        void* base = nullptr;
        size_t bytes = 0, type = 0, width = 0, height = 0;
        uint64_t format = 0;
        PartValue(g, hDS, hBuffer, i, BUFFER_PART_INFO_BASE, &base);
        PartValue(g, hDS, hBuffer, i, BUFFER_PART_INFO_DATA_SIZE, &bytes);
        PartValue(g, hDS, hBuffer, i, BUFFER_PART_INFO_DATA_TYPE, &type);
        PartValue(g, hDS, hBuffer, i, BUFFER_PART_INFO_DATA_FORMAT, &format);
        PartValue(g, hDS, hBuffer, i, BUFFER_PART_INFO_WIDTH, &width);
        PartValue(g, hDS, hBuffer, i, BUFFER_PART_INFO_HEIGHT, &height);
        if (print)
            std::printf("  part %u: %-14s %zux%zu, pixel format 0x%08" PRIx64 ", %zu bytes\n", i, PartTypeName(type),
                        width, height, format, bytes);
        parts.push_back({base, bytes, type, format, width, height});
        const size_t bits = (format >> 16) & 0xFF;
        if (!t->pgmWritten && type == PART_DATATYPE_2D_IMAGE && (bits == 8 || bits == 16)) {
            t->pgmWritten = WritePgm(o.pgm, static_cast<const uint8_t*>(base), bytes, width, height, format);
            if (t->pgmWritten && print) std::printf("  part %u written to %s\n", i, o.pgm.c_str());
        }
    }
    if (t->depth && !t->depth->Done()) {
        std::string error;
        for (const std::string& line : t->depth->Export(parts, &error)) std::printf("  %s\n", line.c_str());
        if (!error.empty()) std::fprintf(stderr, "%s", error.c_str());
    }
    return true;
}

int Acquire(CGenTLLoader& g, const Options& o, DEV_HANDLE hDev) {
    PORT_HANDLE hPort = nullptr;
    if (!Check(g, g.DevGetPort(hDev, &hPort), "DevGetPort")) return 1;
    for (const auto& w : o.registerWrites)
        if (!WriteCameraRegister(g, hPort, w.first, w.second, o.littleEndian)) return 1;
    char dsId[256] = {0};
    size_t size = sizeof(dsId);
    if (!Check(g, g.DevGetDataStreamID(hDev, 0, dsId, &size), "DevGetDataStreamID")) return 1;
    DS_HANDLE hDS = nullptr;
    if (!Check(g, g.DevOpenDataStream(hDev, dsId, &hDS), "DevOpenDataStream")) return 1;
    uint64_t payload = o.payloadSize;
    if (payload == 0) {
        // A producer that shapes the payload itself (ProducerTarno) reports it on the stream.
        size_t streamPayload = 0;
        INFO_DATATYPE type = 0;
        size = sizeof(streamPayload);
        if (g.DSGetInfo(hDS, STREAM_INFO_PAYLOAD_SIZE, &type, &streamPayload, &size) == GC_ERR_SUCCESS)
            payload = streamPayload;
    }
    if (payload == 0) {
        uint32_t value = 0;
        if (!ReadCameraRegister(g, hPort, o.payloadSizeRegister, &value, o.littleEndian)) return 1;
        payload = value;
    }
    if (payload == 0) {
        std::fprintf(stderr, "the camera reports a payload size of 0\n");
        g.DSClose(hDS);
        return 1;
    }

    std::vector<std::vector<uint8_t>> memory(o.allocByProducer ? 0 : o.buffers);
    std::vector<BUFFER_HANDLE> handles(o.buffers, nullptr);
    bool ok = true;
    for (uint32_t i = 0; i < o.buffers && ok; ++i) {
        if (o.allocByProducer) {
            ok = Check(g, g.DSAllocAndAnnounceBuffer(hDS, payload, nullptr, &handles[i]), "DSAllocAndAnnounceBuffer");
        } else {
            memory[i].assign(payload, 0);
            ok = Check(g, g.DSAnnounceBuffer(hDS, memory[i].data(), payload, nullptr, &handles[i]), "DSAnnounceBuffer");
        }
        ok = ok && Check(g, g.DSQueueBuffer(hDS, handles[i]), "DSQueueBuffer");
    }
    EVENT_HANDLE hEvent = nullptr;
    ok = ok && Check(g, g.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), "GCRegisterEvent");
    ok = ok && Check(g, g.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), "DSStartAcquisition");
    ok = ok && WriteCameraRegister(g, hPort, o.startRegister, o.startValue, o.littleEndian);
    std::printf("Grabbing %u frames of %" PRIu64 " bytes into %u buffers from %s\n", o.frames, payload, o.buffers,
                dsId);

    Tally t;
    DepthExport::CDepthExporter depth(o.ply, o.png16, o.preview);
    if (depth.Wanted()) t.depth = &depth;
    const auto start = std::chrono::steady_clock::now();
    auto lastProgress = start;
    while (ok && t.frames < o.frames) {
        S_EVENT_NEW_BUFFER data = {};
        size = sizeof(data);
        const GC_ERROR rc = g.EventGetData(hEvent, &data, &size, o.frameTimeout_ms);
        if (rc == GC_ERR_TIMEOUT) {
            if (++t.timeouts >= 3) {
                std::fprintf(stderr, "\nno frame for %" PRIu64 " ms, giving up\n", 3 * o.frameTimeout_ms);
                ok = false;
            }
            continue;
        }
        if (!Check(g, rc, "EventGetData")) {
            ok = false;
            break;
        }
        ++t.frames;
        bool8_t incomplete = 0;
        size_t filled = 0;
        BufferValue(g, hDS, data.BufferHandle, BUFFER_INFO_IS_INCOMPLETE, &incomplete);
        if (incomplete) ++t.incomplete;
        if (!incomplete && BufferValue(g, hDS, data.BufferHandle, BUFFER_INFO_SIZE_FILLED, &filled)) {
            t.bytes += filled;
            const bool multiPart = ShowParts(g, hDS, data.BufferHandle, o, t.frames == 1, &t);
            size_t width = 0, height = 0;
            uint64_t format = 0;
            void* base = nullptr;
            if (!multiPart && !t.pgmWritten && BufferValue(g, hDS, data.BufferHandle, BUFFER_INFO_WIDTH, &width) &&
                BufferValue(g, hDS, data.BufferHandle, BUFFER_INFO_HEIGHT, &height) &&
                BufferValue(g, hDS, data.BufferHandle, BUFFER_INFO_PIXELFORMAT, &format) &&
                BufferValue(g, hDS, data.BufferHandle, BUFFER_INFO_BASE, &base)) {
                t.pgmWritten = WritePgm(o.pgm, static_cast<const uint8_t*>(base), filled, width, height, format);
                if (t.pgmWritten)
                    std::printf("First frame: %zux%zu, pixel format 0x%08" PRIx64 ", written to %s\n", width, height,
                                format, o.pgm.c_str());
            }
        }
        ok = Check(g, g.DSQueueBuffer(hDS, data.BufferHandle), "DSQueueBuffer");
        const auto now = std::chrono::steady_clock::now();
        if (now - lastProgress >= std::chrono::milliseconds(250) || t.frames == o.frames) {
            const double s = std::chrono::duration<double>(now - start).count();
            // One line per update in logs; an updating line on a terminal.
            std::printf("%sframe %u/%u  %.1f MB/s  incomplete %u", isatty(fileno(stdout)) ? "\r" : "\n", t.frames,
                        o.frames, s > 0 ? t.bytes / s / 1e6 : 0.0, t.incomplete);
            std::fflush(stdout);
            lastProgress = now;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("\n");

    WriteCameraRegister(g, hPort, o.stopRegister, o.stopValue, o.littleEndian);
    Check(g, g.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), "DSStopAcquisition");
    Check(g, g.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD), "DSFlushQueue");
    // The stream's grabber statistics (GigE stream registers).
    const uint64_t resendRequests = StreamStatistic(g, hDS, 0xA28);
    const uint64_t resentPackets = StreamStatistic(g, hDS, 0xA30);
    if (hEvent) Check(g, g.GCUnregisterEvent(hDS, EVENT_NEW_BUFFER), "GCUnregisterEvent");
    for (BUFFER_HANDLE h : handles)
        if (h) Check(g, g.DSRevokeBuffer(hDS, h, nullptr, nullptr), "DSRevokeBuffer");
    Check(g, g.DSClose(hDS), "DSClose");

    std::printf("Summary: %u frames in %.2f s (%.1f frames/s), %.1f MB/s, %u incomplete, %" PRIu64
                " resend requests (%" PRIu64 " packets)\n",
                t.frames, seconds, seconds > 0 ? t.frames / seconds : 0.0, seconds > 0 ? t.bytes / seconds / 1e6 : 0.0,
                t.incomplete, resendRequests, resentPackets);
    if (!t.pgmWritten) std::fprintf(stderr, "no complete frame to write as %s\n", o.pgm.c_str());
    if (!depth.Done()) std::fprintf(stderr, "not every depth file was written\n");
    return ok && t.frames == o.frames && t.pgmWritten && depth.Done() ? 0 : 1;
}

int AcquireFromFirstCamera(CGenTLLoader& g, const Options& o) {
    char ifId[256] = {0};
    IF_HANDLE hIF = nullptr;
    uint32_t count = 0;
    if (!OpenFirstInterface(g, o, ifId, &hIF, &count)) return 1;
    size_t size = 0;
    char id[512] = {0};
    bool found = false;
    for (uint32_t i = 0; i < count && !found; ++i) {
        size = sizeof(id);
        found = g.IFGetDeviceID(hIF, i, id, &size) == GC_ERR_SUCCESS && std::strstr(id, o.camera.c_str()) != nullptr;
    }
    if (!found) {
        std::fprintf(stderr, "no camera%s%s found\n", o.camera.empty() ? "" : " matching ", o.camera.c_str());
        return 1;
    }
    DEV_HANDLE hDev = nullptr;
    if (!Check(g, g.IFOpenDevice(hIF, id, DEVICE_ACCESS_CONTROL, &hDev), "IFOpenDevice")) return 1;
    std::printf("Camera %s (%s)\n", id, DeviceText(g, hIF, id, cDeviceInfoIpAddress).c_str());
    const int rc = Acquire(g, o, hDev);
    Check(g, g.DevClose(hDev), "DevClose");
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage(argv[0]);
        return 2;
    }
    Options o;
    o.producer = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--timeout" && hasValue) {
            o.discoveryTimeout_ms = std::strtoull(argv[++i], nullptr, 0);
        } else if (a == "--frames" && hasValue) {
            o.frames = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        } else if (a == "--buffers" && hasValue) {
            o.buffers = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        } else if (a == "--alloc") {
            o.allocByProducer = true;
        } else if (a == "--payload-reg" && hasValue) {
            o.payloadSizeRegister = std::strtoull(argv[++i], nullptr, 0);
        } else if (a == "--payload-size" && hasValue) {
            o.payloadSize = std::strtoull(argv[++i], nullptr, 0);
        } else if (a == "--start-reg" && hasValue) {
            o.startRegister = std::strtoull(argv[++i], nullptr, 0);
        } else if (a == "--start-value" && hasValue) {
            o.startValue = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        } else if (a == "--stop-reg" && hasValue) {
            o.stopRegister = std::strtoull(argv[++i], nullptr, 0);
        } else if (a == "--stop-value" && hasValue) {
            o.stopValue = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        } else if (a == "--frame-timeout" && hasValue) {
            o.frameTimeout_ms = std::strtoull(argv[++i], nullptr, 0);
        } else if (a == "--camera" && hasValue) {
            o.camera = argv[++i];
        } else if (a == "--little-endian") {
            o.littleEndian = true;
        } else if (a == "--pgm" && hasValue) {
            o.pgm = argv[++i];
        } else if (a == "--reg" && hasValue && std::strchr(argv[i + 1], '=')) {
            const char* text = argv[++i];
            o.registerWrites.emplace_back(std::strtoull(text, nullptr, 0),
                                          uint32_t(std::strtoul(std::strchr(text, '=') + 1, nullptr, 0)));
        } else if (a == "--ply" && hasValue) {
            o.ply = argv[++i];
        } else if (a == "--png16" && hasValue) {
            o.png16 = argv[++i];
        } else if (a == "--preview" && hasValue) {
            o.preview = argv[++i];
        } else {
            Usage(argv[0]);
            return 2;
        }
    }
    CGenTLLoader g;
    if (!g.Load(o.producer)) {
        std::fprintf(stderr, "cannot load %s: %s\n", o.producer.c_str(), g.Error().c_str());
        return 1;
    }
    if (!Check(g, g.GCInitLib(), "GCInitLib")) return 1;
    int rc = ListCameras(g, o);
    if (rc == 0 && o.frames > 0) {
        // Acquisition starts from a fresh library state, as a separate consumer session would.
        g.GCCloseLib();
        if (!Check(g, g.GCInitLib(), "GCInitLib")) return 1;
        rc = AcquireFromFirstCamera(g, o);
    }
    g.GCCloseLib();
    return rc;
}
