// A ToF consumer: through ProducerTarno.cti it acquires from the first tarno camera and
// writes the point cloud as a binary PLY, the range map as a 16-bit PNG and a false-colour
// depth preview PNG.
#include "GenTLLoader/GenTLLoader.h"

#include <png.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace GenTL;

namespace {

// Host description registers of the 3D features (little-endian values).
const uint64_t cPixelFormat = 0x1000030;
const uint64_t cComponentSelector = 0x1000050;
const uint64_t cAcquisitionStart = 0x1000058;
const uint64_t cAcquisitionStop = 0x100005C;
const uint32_t cRange = 1;
const uint32_t cCoord3D_ABC32f = 0x026000C0;
const uint32_t cCoord3D_C16 = 0x011000B8;
const uint32_t cMono16 = 0x01100007;
// A range value d stands for d x 10000 / 65535 millimetres.
const float cRangeUnitMm = 0.15259022f;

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

bool Write32(CGenTLLoader& g, PORT_HANDLE hPort, uint64_t address, uint32_t value) {
    const uint8_t raw[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    size_t size = 4;
    return Check(g, g.GCWritePort(hPort, address, raw, &size), "GCWritePort");
}

struct Part {
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint64_t format = 0;
    size_t width = 0, height = 0;
};

// One multi-part buffer's parts, copied out before the buffer goes back.
struct Frame {
    std::vector<std::vector<uint8_t>> memory;
    std::vector<Part> parts;
    const Part* Find(uint64_t format) const {
        for (const Part& p : parts)
            if (p.format == format) return &p;
        return nullptr;
    }
};

template <class T>
bool PartValue(CGenTLLoader& g, DS_HANDLE hDS, BUFFER_HANDLE h, uint32_t i, BUFFER_PART_INFO_CMD cmd, T* value) {
    INFO_DATATYPE type = 0;
    size_t size = sizeof(T);
    return g.DSGetBufferPartInfo(hDS, h, i, cmd, &type, value, &size) == GC_ERR_SUCCESS;
}

// Acquires one complete multi-part frame with the current settings.
bool AcquireFrame(CGenTLLoader& g, DEV_HANDLE hDev, PORT_HANDLE hPort, uint32_t skip, Frame* frame) {
    char id[256] = {0};
    size_t size = sizeof(id);
    if (!Check(g, g.DevGetDataStreamID(hDev, 0, id, &size), "DevGetDataStreamID")) return false;
    DS_HANDLE hDS = nullptr;
    if (!Check(g, g.DevOpenDataStream(hDev, id, &hDS), "DevOpenDataStream")) return false;
    size_t payload = 0;
    INFO_DATATYPE type = 0;
    size = sizeof(payload);
    bool ok = Check(g, g.DSGetInfo(hDS, STREAM_INFO_PAYLOAD_SIZE, &type, &payload, &size), "DSGetInfo");
    std::vector<BUFFER_HANDLE> buffers(3, nullptr);
    for (BUFFER_HANDLE& h : buffers) {
        ok = ok && Check(g, g.DSAllocAndAnnounceBuffer(hDS, payload, nullptr, &h), "DSAllocAndAnnounceBuffer") &&
             Check(g, g.DSQueueBuffer(hDS, h), "DSQueueBuffer");
    }
    EVENT_HANDLE hEvent = nullptr;
    ok = ok && Check(g, g.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), "GCRegisterEvent") &&
         Check(g, g.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), "DSStartAcquisition") &&
         Write32(g, hPort, cAcquisitionStart, 1);
    bool got = false;
    for (uint32_t n = 0; ok && !got; ++n) {
        S_EVENT_NEW_BUFFER data = {};
        size = sizeof(data);
        ok = Check(g, g.EventGetData(hEvent, &data, &size, 5000), "EventGetData");
        if (!ok) break;
        bool8_t incomplete = 1;
        size = sizeof(incomplete);
        g.DSGetBufferInfo(hDS, data.BufferHandle, BUFFER_INFO_IS_INCOMPLETE, &type, &incomplete, &size);
        uint32_t count = 0;
        if (n >= skip && !incomplete && g.DSGetNumBufferParts(hDS, data.BufferHandle, &count) == GC_ERR_SUCCESS) {
            for (uint32_t i = 0; i < count; ++i) {
                Part p;
                void* base = nullptr;
                PartValue(g, hDS, data.BufferHandle, i, BUFFER_PART_INFO_BASE, &base);
                PartValue(g, hDS, data.BufferHandle, i, BUFFER_PART_INFO_DATA_SIZE, &p.size);
                PartValue(g, hDS, data.BufferHandle, i, BUFFER_PART_INFO_DATA_FORMAT, &p.format);
                PartValue(g, hDS, data.BufferHandle, i, BUFFER_PART_INFO_WIDTH, &p.width);
                PartValue(g, hDS, data.BufferHandle, i, BUFFER_PART_INFO_HEIGHT, &p.height);
                frame->memory.emplace_back(static_cast<const uint8_t*>(base),
                                           static_cast<const uint8_t*>(base) + p.size);
                frame->parts.push_back(p);
            }
            for (size_t i = 0; i < frame->parts.size(); ++i) frame->parts[i].data = frame->memory[i].data();
            got = true;
        }
        ok = ok && Check(g, g.DSQueueBuffer(hDS, data.BufferHandle), "DSQueueBuffer");
    }
    Write32(g, hPort, cAcquisitionStop, 1);
    g.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT);
    g.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD);
    for (BUFFER_HANDLE h : buffers)
        if (h) g.DSRevokeBuffer(hDS, h, nullptr, nullptr);
    g.DSClose(hDS);
    return ok && got;
}

// Binary little-endian PLY of the valid points (z > 0), with the intensity as a 16-bit property.
bool WritePly(const std::string& path, const Part& cloud, const Part* intensity, size_t* written) {
    const size_t n = cloud.width * cloud.height;
    std::vector<size_t> valid;
    for (size_t i = 0; i < n; ++i) {
        float z = 0;
        std::memcpy(&z, cloud.data + i * 12 + 8, 4);
        if (z > 0) valid.push_back(i);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f,
                 "ply\nformat binary_little_endian 1.0\ncomment ProducerTarno point cloud, millimetres\n"
                 "element vertex %zu\nproperty float x\nproperty float y\nproperty float z\n%s"
                 "end_header\n",
                 valid.size(), intensity ? "property ushort intensity\n" : "");
    for (size_t i : valid) {
        std::fwrite(cloud.data + i * 12, 12, 1, f);
        if (intensity) std::fwrite(intensity->data + i * 2, 2, 1, f);
    }
    *written = valid.size();
    return std::fclose(f) == 0;
}

// rows: height rows of width samples, 8 or 16 bits, gray (1 channel) or RGB (3).
bool WritePng(const std::string& path, size_t width, size_t height, int bitDepth, int colorType,
              const std::vector<uint8_t>& rows) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // 16-bit samples are held in host order (little-endian); PNG stores them big-endian.
    if (bitDepth == 16) png_set_swap(png);
    const size_t channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    const size_t stride = width * channels * size_t(bitDepth / 8);
    for (size_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rows.data() + y * stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// Near is warm, far is cold; invalid pixels are black.
void FalseColour(float t, uint8_t rgb[3]) {
    t = std::fmin(std::fmax(t, 0.0f), 1.0f);
    const float r = std::fmin(std::fmax(1.5f - std::fabs(4.0f * t - 1.0f), 0.0f), 1.0f);
    const float gr = std::fmin(std::fmax(1.5f - std::fabs(4.0f * t - 2.0f), 0.0f), 1.0f);
    const float b = std::fmin(std::fmax(1.5f - std::fabs(4.0f * t - 3.0f), 0.0f), 1.0f);
    rgb[0] = uint8_t(255.0f * r + 0.5f);
    rgb[1] = uint8_t(255.0f * gr + 0.5f);
    rgb[2] = uint8_t(255.0f * b + 0.5f);
}

int Run(CGenTLLoader& g, const std::string& out) {
    TL_HANDLE hTL = nullptr;
    IF_HANDLE hIF = nullptr;
    char ifId[256] = {0}, devId[256] = {0};
    size_t size = sizeof(ifId);
    uint32_t count = 0;
    if (!Check(g, g.TLOpen(&hTL), "TLOpen") || !Check(g, g.TLUpdateInterfaceList(hTL, nullptr, 0), "TLUpdate") ||
        !Check(g, g.TLGetInterfaceID(hTL, 0, ifId, &size), "TLGetInterfaceID") ||
        !Check(g, g.TLOpenInterface(hTL, ifId, &hIF), "TLOpenInterface") ||
        !Check(g, g.IFUpdateDeviceList(hIF, nullptr, 1000), "IFUpdateDeviceList") ||
        !Check(g, g.IFGetNumDevices(hIF, &count), "IFGetNumDevices"))
        return 1;
    if (count == 0) {
        std::fprintf(stderr, "no tarno camera found\n");
        return 1;
    }
    size = sizeof(devId);
    DEV_HANDLE hDev = nullptr;
    PORT_HANDLE hPort = nullptr;
    if (!Check(g, g.IFGetDeviceID(hIF, 0, devId, &size), "IFGetDeviceID") ||
        !Check(g, g.IFOpenDevice(hIF, devId, DEVICE_ACCESS_CONTROL, &hDev), "IFOpenDevice") ||
        !Check(g, g.DevGetPort(hDev, &hPort), "DevGetPort"))
        return 1;
    std::printf("Camera %s\n", devId);

    // The point cloud with the intensity, as the camera delivers by default.
    Frame cloudFrame;
    if (!Write32(g, hPort, cComponentSelector, cRange) || !Write32(g, hPort, cPixelFormat, cCoord3D_ABC32f) ||
        !AcquireFrame(g, hDev, hPort, 1, &cloudFrame))
        return 1;
    const Part* cloud = cloudFrame.Find(cCoord3D_ABC32f);
    const Part* intensity = cloudFrame.Find(cMono16);
    size_t points = 0;
    if (!cloud || !WritePly(out + "/pointcloud.ply", *cloud, intensity, &points)) {
        std::fprintf(stderr, "no point cloud written\n");
        return 1;
    }
    std::printf("%s/pointcloud.ply: %zu points of %zux%zu\n", out.c_str(), points, cloud->width, cloud->height);

    // The range map.
    Frame rangeFrame;
    if (!Write32(g, hPort, cComponentSelector, cRange) || !Write32(g, hPort, cPixelFormat, cCoord3D_C16) ||
        !AcquireFrame(g, hDev, hPort, 1, &rangeFrame))
        return 1;
    const Part* range = rangeFrame.Find(cCoord3D_C16);
    if (!range) {
        std::fprintf(stderr, "no range map delivered\n");
        return 1;
    }
    const size_t w = range->width, h = range->height;
    const std::vector<uint8_t> rangeRows(range->data, range->data + w * h * 2);
    if (!WritePng(out + "/range16.png", w, h, 16, PNG_COLOR_TYPE_GRAY, rangeRows)) return 1;
    std::printf("%s/range16.png: %zux%zu, 16-bit range (1 = %.8f mm, 0 = no measurement)\n", out.c_str(), w, h,
                double(cRangeUnitMm));

    // The preview spans the measured depths of this frame.
    uint16_t nearest = 0xFFFF, farthest = 0;
    for (size_t i = 0; i < w * h; ++i) {
        uint16_t d = 0;
        std::memcpy(&d, range->data + 2 * i, 2);
        if (d == 0) continue;
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
    }
    std::vector<uint8_t> rgb(w * h * 3, 0);
    for (size_t i = 0; i < w * h; ++i) {
        uint16_t d = 0;
        std::memcpy(&d, range->data + 2 * i, 2);
        if (d == 0 || farthest <= nearest) continue;
        FalseColour(1.0f - float(d - nearest) / float(farthest - nearest), &rgb[3 * i]);
    }
    if (!WritePng(out + "/depth_preview.png", w, h, 8, PNG_COLOR_TYPE_RGB, rgb)) return 1;
    std::printf("%s/depth_preview.png: false colour from %.0f mm (red) to %.0f mm (blue)\n", out.c_str(),
                double(nearest * cRangeUnitMm), double(farthest * cRangeUnitMm));
    g.DevClose(hDev);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <ProducerTarno.cti> [output folder]\n", argv[0]);
        return 2;
    }
    CGenTLLoader g;
    if (!g.Load(argv[1])) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], g.Error().c_str());
        return 1;
    }
    if (!Check(g, g.GCInitLib(), "GCInitLib")) return 1;
    const int rc = Run(g, argc == 3 ? argv[2] : ".");
    g.GCCloseLib();
    return rc;
}
