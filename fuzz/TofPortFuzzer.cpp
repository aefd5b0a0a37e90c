// The ToF remote port's register path with any address, size and bytes: the host register
// table over a fake camera (the emulated tarno camera's own description behind its First
// URL, byte memory elsewhere, failures when the input says so), the payload controller
// bound into it and the host description register at 0xC00C0000, routed as the remote
// port routes GCReadPort and GCWritePort. Buffers are exact-size heap blocks; a refused
// host read must leave the caller's buffer untouched, the description register never
// changes, and the camera never sees an access that starts inside a host register.

#include "FuzzInput.h"

#include "HostPortRouter.h"
#include "PayloadController.h"
#include "RegAccessForwarder.h"
#include "RegMapExtractor.h"
#include "TarnoRegisters.h"
#include "TarnoResources.h"

#include <GenTLProducerBase/LastError.h>
#include <RegisterMap/DynamicLengthArrayRegister.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
const uint64_t kDescription = 0xC00C0000;
const uint32_t kCameraXmlAddress = 0x8000000;

// A camera: its description behind the First URL, little memory words elsewhere.
struct FakeCamera {
    std::string xml;
    std::string url;
    std::map<uint64_t, uint8_t> memory;
    bool failNext = false;
    uint64_t lastAddress = ~uint64_t(0);
    size_t accesses = 0;

    int Read(uint64_t address, void* data, uint64_t* size) {
        ++accesses;
        lastAddress = address;
        if (failNext) {
            failNext = false;
            return GC_ERR_IO;
        }
        uint8_t* out = static_cast<uint8_t*>(data);
        for (uint64_t i = 0; i < *size; ++i) {
            const uint64_t a = address + i;
            if (a >= 0x200 && a < 0x400)
                out[i] = a - 0x200 < url.size() ? uint8_t(url[a - 0x200]) : 0;
            else if (a >= kCameraXmlAddress && a < kCameraXmlAddress + ((xml.size() + 3) & ~size_t(3)))
                out[i] = a - kCameraXmlAddress < xml.size() ? uint8_t(xml[a - kCameraXmlAddress]) : 0;
            else {
                auto it = memory.find(a);
                out[i] = it == memory.end() ? 0 : it->second;
            }
        }
        return 0;
    }
    int Write(uint64_t address, const void* data, uint64_t* size) {
        ++accesses;
        lastAddress = address;
        if (failNext) {
            failNext = false;
            return GC_ERR_IO;
        }
        for (uint64_t i = 0; i < *size; ++i) memory[address + i] = static_cast<const uint8_t*>(data)[i];
        return 0;
    }
    void SetLE(uint64_t address, uint32_t value) {
        for (int i = 0; i < 4; ++i) memory[address + i] = uint8_t(value >> (8 * i));
    }
};

struct Stack {
    FakeCamera camera;
    ProducerHost::RegMapPtr table;
    ProducerHost::PayloadControllerPtr controller;
    std::unique_ptr<ProducerHost::CHostPortRouter> router;
    std::vector<uint64_t> landmarks;
    std::vector<uint8_t> description;
    size_t descriptionLength = 0;

    Stack() {
        std::ifstream file(TOF_CAMERA_XML, std::ios::binary);
        camera.xml.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        char url[128];
        std::snprintf(url, sizeof url, "local:///TofCamera.xml;%x;%zx", kCameraXmlAddress, camera.xml.size());
        camera.url = url;
        std::istringstream xml(camera.xml);
        const auto names = ProducerHost::RegMapExtractor::extractRegisters(xml);
        if (auto w = ProducerHost::RegMapExtractor::addressOf(*names, "SensorWidth_pValue")) camera.SetLE(*w, 640);
        if (auto h = ProducerHost::RegMapExtractor::addressOf(*names, "SensorHeight_pValue")) camera.SetLE(*h, 480);

        auto forwarder = std::make_shared<ProducerHost::RegAccessForwarder>(
            [this](uint64_t a, void* d, uint64_t* s) { return camera.Read(a, d, s); },
            [this](uint64_t a, const void* d, uint64_t* s) { return camera.Write(a, d, s); });
        table = std::make_shared<ProducerHost::TarnoRegisters>(forwarder);
        controller = std::make_shared<ProducerHost::PayloadController>(table);
        size_t size = 0;
        const uint8_t* host = TarnoResources::LoadResourceData("tarno_host.xml", &size);
        description.assign(host, host + size);
        descriptionLength = (size + 3) & ~size_t(3);
        auto reg = std::make_shared<register_layer::DynamicLengthArrayRegister>(kDescription, descriptionLength);
        reg->write(description.data(), description.size(), 0);
        table->addRegister(reg);
        router.reset(new ProducerHost::CHostPortRouter(
            std::static_pointer_cast<register_layer::RegisterMap>(table),
            [this](uint64_t a, void* d, size_t* s) {
                uint64_t n = *s;
                return GC_ERROR(camera.Read(a, d, &n));
            },
            [this](uint64_t a, const void* d, size_t* s) {
                uint64_t n = *s;
                return GC_ERROR(camera.Write(a, d, &n));
            }));
        router->SetReadOnlyRange(kDescription, descriptionLength);
        for (const auto& entry : *table) landmarks.push_back(entry.first);
    }
};

Stack& TheStack() {
    static Stack stack;
    return stack;
}
}  // namespace

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
    Stack& s = TheStack();
    fuzz::Input in(data, size);
    for (int op = 0; op < 64 && !in.Empty(); ++op) {
        const uint8_t kind = in.U8();
        uint64_t address;
        if (kind & 0x80)
            address = in.U64();
        else
            address = s.landmarks[in.U16() % s.landmarks.size()] + (in.U16() % 600) - 100;
        size_t length;
        switch (in.U8() % 4) {
            case 0:
                length = 4;
                break;
            case 1:
                length = in.U8();
                break;
            case 2:
                length = in.U16() % 4096;
                break;
            default:
                length = size_t(in.U8()) * 4;
                break;
        }
        s.camera.failNext = (kind & 0x40) != 0;
        const bool host = s.router->IsHostAddress(address);
        const size_t accessesBefore = s.camera.accesses;
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[length ? length : 1]);
        size_t n = length;
        if (kind & 1) {
            std::vector<uint8_t> bytes = in.Bytes(length);
            bytes.resize(length, 0);
            if (length) std::memcpy(buffer.get(), bytes.data(), length);
            s.router->Write(address, buffer.get(), &n);
        } else {
            std::memset(buffer.get(), 0x5A, length ? length : 1);
            const GC_ERROR rc = s.router->Read(address, buffer.get(), &n);
            if (rc != GC_ERR_SUCCESS && host)
                for (size_t i = 0; i < length; ++i) FUZZ_CHECK(buffer[i] == 0x5A);
        }
        // An access starting inside a host register is the table's: a forwarded register
        // reaches the camera at the camera's own address, never at the host address.
        if (host && s.camera.accesses != accessesBefore)
            FUZZ_CHECK(s.camera.lastAddress != address || address < 0x1000000);
        s.camera.failNext = false;
    }
    // The description register holds the file, whatever was written.
    std::vector<uint8_t> check(s.description.size());
    size_t n = check.size();
    FUZZ_CHECK(s.router->Read(kDescription, check.data(), &n) == GC_ERR_SUCCESS);
    FUZZ_CHECK(check == s.description);
    return 0;
}
