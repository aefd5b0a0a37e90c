// First URL texts and the camera-description download through the GigE remote device
// port, over a scripted control channel instead of a camera.
//
// Input: control bytes, then the 512-byte First URL register, then a script of port
// reads (the download in chunks, or anywhere), writes and mode switches. The camera's
// memory is a function of the address, so every byte the port hands back is checked:
// inside the advertised file it is the camera's, between the file's end and the
// published (rounded) size it is zero, and the camera is never asked for a byte past
// the rounded end of its file. A published URL must parse back to what the First URL
// said.

#include "FuzzInput.h"

#include "CameraDevicePortGEV.h"
#include "DeviceInfoGEV.h"

#include <GenTLProducerBase/ProducerHooks.h>

#include <arpa/inet.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {
uint8_t CameraByte(uint64_t address) { return static_cast<uint8_t>((address * 0x9E3779B1u) >> 24 ^ address); }

// A control channel that answers from the function above and fails on request.
class ScriptedChannel : public Gx::ControlChannel {
public:
    uint32_t firstUrlAddress = 0x200;
    std::vector<uint8_t> firstUrl;          // 512 bytes
    uint32_t failMask = 0;                  // bit n: fail the n-th call (n < 32)
    uint64_t fileStart = 0, paddedEnd = 0;  // reads starting inside must end by paddedEnd
    uint32_t heartbeat = 3000;
    unsigned calls = 0;

    GXSTATUS Destroy() override { return 0; }
    GXSTATUS GetProperty(uint32_t, void*, size_t, size_t*) override { return GX_E_INVALID_PARAMETER; }
    GXSTATUS SetProperty(uint32_t, const void*, size_t) override { return GX_E_INVALID_PARAMETER; }
    GXSTATUS ReadReg(const uint32_t* pAddresses, uint32_t* pValues, size_t Count) override {
        FUZZ_CHECK(Count == 1 && pAddresses && pValues);
        if (Fail()) return GX_E_TIMEOUT;
        // Register values in host order, as they travel big-endian.
        const uint32_t a = pAddresses[0];
        pValues[0] = uint32_t(CameraByte(a)) << 24 | uint32_t(CameraByte(a + 1)) << 16 |
                     uint32_t(CameraByte(a + 2)) << 8 | CameraByte(a + 3);
        return 0;
    }
    GXSTATUS WriteReg(const uint32_t* pAddresses, const uint32_t* pValues, size_t Count) override {
        FUZZ_CHECK(Count == 1 && pAddresses && pValues);
        return Fail() ? GX_E_TIMEOUT : 0;
    }
    GXSTATUS ReadMem(uint32_t Address, void* pData, size_t Count) override {
        FUZZ_CHECK(pData && Count > 0);
        FUZZ_CHECK(uint64_t(Address) + Count <= (uint64_t(1) << 32));
        if (paddedEnd && Address >= fileStart && Address < paddedEnd) {
            if (std::getenv("FUZZ_TRACE"))
                std::fprintf(stderr, "ReadMem %#x +%zu file %#llx..%#llx\n", Address, Count,
                             (unsigned long long)fileStart, (unsigned long long)paddedEnd);
            FUZZ_CHECK(Address + Count <= paddedEnd);  // never past the file
        }
        if (Fail()) return GX_E_TIMEOUT;
        auto* out = static_cast<uint8_t*>(pData);
        for (size_t i = 0; i < Count; ++i) {
            const uint64_t a = uint64_t(Address) + i;
            out[i] =
                (a >= firstUrlAddress && a < firstUrlAddress + 512) ? firstUrl[a - firstUrlAddress] : CameraByte(a);
        }
        return 0;
    }
    GXSTATUS WriteMem(uint32_t Address, const void* pData, size_t Count) override {
        FUZZ_CHECK(pData && Count > 0);
        FUZZ_CHECK(uint64_t(Address) + Count <= (uint64_t(1) << 32));
        return Fail() ? GX_E_TIMEOUT : 0;
    }
    GXSTATUS OpenStream(uint32_t, const sockaddr*) override { return 0; }
    GXSTATUS CloseStream(uint32_t) override { return 0; }
    GXSTATUS SetHeartbeatTimeout(uint32_t Timeout_ms) override {
        if (Timeout_ms < MinHeartbeatTimeout_ms) return GX_E_HEARTBEAT_TOO_SMALL;
        heartbeat = Timeout_ms;
        return 0;
    }
    GXSTATUS EnableCommandDuplication(bool) override { return 0; }
    GXSTATUS RegisterSurpriseRemovalCallback(SurpriseRemovalCallback*) override { return 0; }
    GXSTATUS OpenMessageChannel(const sockaddr*, uint32_t, uint16_t) override { return 0; }
    GXSTATUS CloseMessageChannel() override { return 0; }

private:
    bool Fail() { return calls < 32 ? (failMask >> calls++) & 1 : false; }
};

EnumerationInfoPtr DeviceRecord() {
    GEV_DISCOVERY_INFO info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.Description.ManufacturerName, "Fuzz");
    std::strcpy(info.Description.ModelName, "Camera");
    sockaddr_in device{};
    device.sin_family = AF_INET;
    device.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return EnumerationInfoPtr(new CDeviceInfoGEV(reinterpret_cast<sockaddr*>(&device), &info, nullptr));
}

std::string Hex(uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    return text;
}

// Reads [address, address + size) through the port and checks every byte it returns.
void Download(CCameraDevicePortGEV& port, uint64_t address, size_t size, uint64_t fileStart, uint64_t fileEnd,
              uint64_t paddedEnd) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
    std::memset(buffer.get(), 0xEE, size);
    size_t n = size;
    const GC_ERROR rc = port.ReadPort(address, buffer.get(), &n);
    FUZZ_CHECK(n == size);  // never changed
    if (rc != GC_ERR_SUCCESS) return;
    FUZZ_CHECK(size % 4 == 0);
    // An access that starts in the file gets zeros from the file's end up to its rounded
    // size: those bytes are the port's own. Past the rounded size the camera answers.
    const bool inFile = paddedEnd && address >= fileStart && address < paddedEnd;
    for (size_t i = 0; i < size; ++i) {
        const uint64_t a = address + i;
        if (inFile && a >= fileEnd && a < paddedEnd)
            FUZZ_CHECK(buffer[i] == 0);
        else if (a < 0x200 || a >= 0x400)  // the First URL register answers its own bytes
            FUZZ_CHECK(buffer[i] == CameraByte(a));
    }
}
}  // namespace

// The GigE modules reach the producer hooks only when a module initialises, which this
// target never does.
EnumerationInfoPtr GetSystemInfo() { return EnumerationInfoPtr(); }
SystemPtrT CreateSystem(EnumerationInfoPtr) { return SystemPtrT(); }
bool GetXmlFileData(const char*, std::vector<uint8_t>&, EnumerationInfoPtr&, uint64_t) { return false; }

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t control = in.U8();
    ScriptedChannel channel;
    channel.failMask = (control & 1) ? in.U32() : 0;
    static const DEVICE_ACCESS_STATUS_LIST kAccess[] = {
        DEVICE_ACCESS_STATUS_UNKNOWN,  DEVICE_ACCESS_STATUS_READWRITE,      DEVICE_ACCESS_STATUS_READONLY,
        DEVICE_ACCESS_STATUS_NOACCESS, DEVICE_ACCESS_STATUS_OPEN_READWRITE, DEVICE_ACCESS_STATUS_OPEN_READONLY,
        DEVICE_ACCESS_STATUS_BUSY};
    const DEVICE_ACCESS_STATUS_LIST access = kAccess[(control >> 1) % 7];
    channel.firstUrl = in.Bytes(512);
    channel.firstUrl.resize(512, 0);

    // What the port ought to conclude from the register: the text up to its first NUL.
    const std::string text(reinterpret_cast<const char*>(channel.firstUrl.data()),
                           strnlen(reinterpret_cast<const char*>(channel.firstUrl.data()), 512));
    std::string first, second;
    const bool split = SplitUrl(text, first, second);
    FUZZ_CHECK(split == (text.find(':') != std::string::npos));
    if (split) FUZZ_CHECK(first + ":" + second == text);
    IsLocalUrl(text);
    CCameraDevicePortGEV::FirstUrl expected;
    const bool parsed = CCameraDevicePortGEV::ParseFirstUrl(text, &expected);
    if (parsed) {
        FUZZ_CHECK(expected.length > 0 && expected.extension.size() >= 2 && expected.extension[0] == '.');
        FUZZ_CHECK(expected.address + ((expected.length + 3) & ~uint64_t(3)) <= (uint64_t(1) << 32));
    }

    CCameraDevicePortGEV port((control & 0x20) ? nullptr : &channel, DeviceRecord(), access);
    GC_ERROR rc = GC_ERR_ERROR;
    bool threw = false;
    try {
        rc = port.Initialize();
    } catch (const std::runtime_error&) {
        threw = true;  // the First URL register could not be read
    }
    if (threw)
        FUZZ_CHECK(channel.failMask & 1);
    else if (!(control & 0x20) && !(channel.failMask & 1))
        FUZZ_CHECK((rc == GC_ERR_SUCCESS) == parsed);

    uint64_t fileStart = 0, fileEnd = 0, paddedEnd = 0;
    if (rc == GC_ERR_SUCCESS && parsed && !(control & 0x20)) {
        // The published record: one URL, in the documented form, of the same file.
        uint32_t count = 0;
        FUZZ_CHECK(port.GetNumPortURLs(&count) == GC_ERR_SUCCESS && count == 1);
        size_t urlSize = 0;
        FUZZ_CHECK(port.GetPortURL(nullptr, &urlSize) == GC_ERR_SUCCESS && urlSize > 0);
        std::unique_ptr<char[]> url(new char[urlSize]);
        FUZZ_CHECK(port.GetPortURL(url.get(), &urlSize) == GC_ERR_SUCCESS);
        FUZZ_CHECK(url[urlSize - 1] == '\0');
        fileStart = expected.address;
        fileEnd = expected.address + expected.length;
        paddedEnd = expected.address + ((expected.length + 3) & ~uint64_t(3));
        const std::string want = "local:///DeviceGEV" + expected.extension + ";" + Hex(fileStart) + ";" +
                                 Hex(paddedEnd - fileStart) + "?SchemaVersion=1.0.0";
        FUZZ_CHECK(std::string(url.get()) == want);
        for (int32_t cmd = 0; cmd <= 11; ++cmd) {
            INFO_DATATYPE type = 0;
            size_t infoSize = in.U8() % 64;
            std::unique_ptr<uint8_t[]> info(new uint8_t[infoSize]);
            port.GetPortURLInfo(0, cmd, &type, info.get(), &infoSize);
        }
        channel.fileStart = fileStart;
        channel.paddedEnd = paddedEnd;
    }

    while (!in.Empty()) {
        const uint8_t op = in.U8();
        switch (op % 6) {
            case 0:  // the download, in chunks of whole words
            {
                if (!paddedEnd) break;
                // A large file: its first and last chunks only, to keep each input quick.
                const size_t chunk = 4 * (1 + in.U8());
                const uint64_t kMaxChunked = 4096;
                for (uint64_t a = fileStart; a < paddedEnd; a += chunk) {
                    if (paddedEnd - fileStart > kMaxChunked && a - fileStart >= chunk && paddedEnd - a > 2 * chunk)
                        a = (paddedEnd - 2 * chunk) & ~uint64_t(3);
                    Download(port, a, static_cast<size_t>(std::min<uint64_t>(chunk, paddedEnd - a)), fileStart, fileEnd,
                             paddedEnd);
                }
                break;
            }
            case 1:  // the whole file at once
                if (paddedEnd && paddedEnd - fileStart <= (1u << 16))
                    Download(port, fileStart, static_cast<size_t>(paddedEnd - fileStart), fileStart, fileEnd,
                             paddedEnd);
                break;
            case 2:  // anywhere, any size
            {
                uint64_t address = (op & 0x80) ? in.U64() : (paddedEnd ? paddedEnd - 8 + in.U8() % 16 : in.U16());
                if (op & 0x40) address = (uint64_t(1) << 32) - in.U8();
                const size_t n = (op & 0x20) ? in.U16() % 2048 : in.U8() % 24;
                Download(port, address, n, fileStart, fileEnd, paddedEnd);
                break;
            }
            case 3:  // a write anywhere, the heartbeat register included
            {
                uint64_t address = (op & 0x80) ? in.U64() : 0x930 + in.U8() % 16;
                const size_t n = in.U8() % 24;
                std::unique_ptr<uint8_t[]> bytes(new uint8_t[n]);
                for (size_t i = 0; i < n; ++i) bytes[i] = in.U8();
                size_t size = n;
                port.WritePort(address, bytes.get(), &size);
                FUZZ_CHECK(size == n);
                break;
            }
            case 4:
                port.UseStandardEndianessMechanism(op & 0x80);
                break;
            default:  // the pseudo address and argument errors
            {
                uint8_t byte = 0;
                size_t n = in.U8() % 3;
                port.ReadPort(CCameraDevicePortGEV::cBadModeAddress, (op & 0x80) ? nullptr : &byte, &n);
                port.ReadPort(in.U16(), &byte, nullptr);
                port.WritePort(in.U16(), &byte, nullptr);
                break;
            }
        }
    }
    port.Destroy();
    return 0;
}
