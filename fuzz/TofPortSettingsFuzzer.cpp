// GCReadPort/GCWritePort of the ToF remote device port, below the GenTL boundary: the
// router that puts the host register table (with its payload controller and the
// description register) in front of the camera, as the port builds it, over the fake
// camera of the host register tests.
//
// Input: a sequence of accesses, each
//   u8 op           bit 0: write (else read); bits 1-2: where (host register, description,
//                   any 64-bit address, low camera address)
//   address fields  host register: u8 index into the table, u8 offset 0..7;
//                   description: u32 offset; any: u64; camera: u16
//   u16 size        0..600 (or 4 when bit 3 of op is set)
//   data            writes: u8 value index (bit 4 of op: one of the settings' values,
//                   little-endian, else the bytes follow in the input)
//
// Checks: reads never write outside their buffer or report more than asked; an access
// inside a host register never reaches the camera directly; the description reads back
// as the host description and refuses every write; the payload controller's settings stay
// within their allowed sets and its payload size matches them.
#include "FuzzInput.h"
#include "TarnoFixture.h"

#include <tarnoHostProducer/HostPortRouter.h>

#include <RegisterMap/DynamicLengthArrayRegister.h>

#include <cstring>
#include <set>

namespace fuzz {
namespace {
using Regs = ProducerHost::TarnoRegisters;
const uint64_t cDescriptionAddress = 0xC00C0000;

// Values the settings registers take, so that the controller's update chains are reached.
const uint32_t kValues[] = {0,          1,          2,          3,          5,
                            0x01080001, 0x01100005, 0x01100007, 0x02180014, 0x026000C0,
                            0x011000B8, 0x010800C6, 0x011000C7, 0xFFFFFFFF, 0x7FC00000 /* NaN */,
                            0x461C4000 /* 10000.0f */};

uint32_t BytesPerPixel(uint32_t format) {
    switch (format) {
        case Regs::Mono8:
        case Regs::Confidence8:
            return 1;
        case Regs::Coord3D_ABC32f:
            return 12;
        default:
            return 2;
    }
}

void CheckController(const ProducerHost::PayloadController& c) {
    using C = Regs::ComponentSelector;
    const std::set<uint32_t> range = {Regs::Mono16, Regs::Coord3D_C16, Regs::Coord3D_ABC32f};
    const std::set<uint32_t> confidence = {Regs::Mono8, Regs::Confidence8, Regs::Mono16, Regs::Confidence16};
    FUZZ_CHECK(c.getPixelFormat(C::Intensity) == Regs::Mono16);
    FUZZ_CHECK(range.count(c.getPixelFormat(C::Range)) == 1);
    FUZZ_CHECK(confidence.count(c.getPixelFormat(C::Confidence)) == 1);
    uint32_t expected = 0;
    for (C component : {C::Intensity, C::Range, C::Confidence})
        if (c.isComponentEnabled(component)) expected += 640u * 480u * BytesPerPixel(c.getPixelFormat(component));
    FUZZ_CHECK(c.payloadSizeGet() == expected);
}
}  // namespace

int FuzzOne(const uint8_t* data, size_t size) {
    TarnoFixture& fixture = TarnoFixture::Instance();
    Input in(data, size);
    {
        auto table = std::make_shared<Regs>(fixture.Forwarder());
        auto controller = std::make_shared<ProducerHost::PayloadController>(table);
        const std::string& xml = fixture.HostXml();
        const size_t length = (xml.size() + 3) & ~size_t(3);
        auto description = std::make_shared<register_layer::DynamicLengthArrayRegister>(cDescriptionAddress, length);
        FUZZ_CHECK(description->write(xml.data(), xml.size(), 0));
        table->addRegister(description);

        size_t cameraReads = 0, cameraWrites = 0;
        ProducerHost::CHostPortRouter router(
            std::static_pointer_cast<register_layer::RegisterMap>(table),
            [&](uint64_t, void* buffer, size_t* n) {
                ++cameraReads;
                std::memset(buffer, 0xEE, *n);  // camera memory: never the description's bytes
                return GC_ERROR(GC_ERR_SUCCESS);
            },
            [&](uint64_t, const void*, size_t*) {
                ++cameraWrites;
                return GC_ERROR(GC_ERR_SUCCESS);
            });
        router.SetReadOnlyRange(cDescriptionAddress, length);

        for (int steps = 0; steps < 64 && !in.Empty(); ++steps) {
            const uint8_t op = in.U8();
            uint64_t address = 0;
            switch ((op >> 1) & 3) {
                case 0: {
                    const auto& r = host_registers::kListedRegisters[in.U8() % host_registers::kListedRegisterCount];
                    address = r.address + in.U8() % 8;
                    break;
                }
                case 1:
                    address = cDescriptionAddress + in.U32() % (length + 64);
                    break;
                case 2:
                    address = in.U64();
                    break;
                default:
                    address = in.U16();
                    break;
            }
            const size_t asked = (op & 8) ? 4 : in.U16() % 601;
            const bool host = router.IsHostAddress(address);
            const bool inDescription = address >= cDescriptionAddress && address < cDescriptionAddress + length;
            const size_t readsBefore = cameraReads, writesBefore = cameraWrites;
            if (op & 1) {
                std::vector<uint8_t> bytes;
                if (op & 16) {
                    const uint32_t v = kValues[in.U8() % (sizeof(kValues) / sizeof(kValues[0]))];
                    for (size_t i = 0; i < asked; ++i) bytes.push_back(i < 4 ? uint8_t(v >> (8 * i)) : 0);
                } else {
                    bytes = in.Bytes(asked);
                    bytes.resize(asked, 0);
                }
                size_t n = asked;
                const GC_ERROR rc = router.Write(address, bytes.data(), &n);
                if (inDescription) FUZZ_CHECK(rc != GC_ERR_SUCCESS);
                if (rc == GC_ERR_SUCCESS) FUZZ_CHECK(n <= asked);
            } else {
                const size_t guard = 16;
                std::vector<uint8_t> buffer(asked + guard, 0xCD);
                size_t n = asked;
                const GC_ERROR rc = router.Read(address, buffer.data(), &n);
                for (size_t i = asked; i < buffer.size(); ++i) FUZZ_CHECK(buffer[i] == 0xCD);
                if (rc == GC_ERR_SUCCESS) {
                    FUZZ_CHECK(n <= asked);
                    // Whatever part of the description a read returns is the description.
                    for (size_t i = 0; inDescription && i < n; ++i) {
                        const uint64_t offset = address - cDescriptionAddress + i;
                        if (offset >= length) break;
                        FUZZ_CHECK(buffer[i] == (offset < xml.size() ? uint8_t(xml[offset]) : 0));
                    }
                }
            }
            if (host) FUZZ_CHECK(cameraReads == readsBefore && cameraWrites == writesBefore);
            CheckController(*controller);
        }
    }
    fixture.RestoreCamera();
    return 0;
}
}  // namespace fuzz
