// GCReadPort / GCWritePort (plain and stacked) with any address and size on every port
// of the fake producer: the system, interface, device and data stream modules, whose
// register maps the framework serves, and the remote device ports. Built with
// FUZZ_GIGE_SESSION, the same on the GigE producer's system and interface modules.
//
// Buffers are exact-size heap blocks. A size larger than the buffer handed in is only
// used where no port may accept it (beyond any register or the 64-bit address space),
// so a port that copies anyway is an AddressSanitizer report. A read that fails must
// leave the caller's buffer untouched.

#include "FuzzInput.h"

#ifdef FUZZ_GIGE_SESSION
#include "GigESession.h"
typedef fuzz::GigESession Session;
#else
#include "FakeSession.h"
typedef fuzz::FakeSession Session;
#endif

#include <memory>

using namespace GenTL;

namespace {
constexpr size_t kMaxHonestSize = 1 << 16;
constexpr uint8_t kFill = 0x5A;

// The description block and its end, read from the port's first URL
// ("local:///name;address;size[?...]"), so the fuzzer starts near real registers.
struct Landmarks {
    std::vector<uint64_t> addresses;
};

Landmarks Survey(void* hPort) {
    Landmarks l;
    char url[512] = "";
    size_t size = sizeof url;
    if (GCGetPortURL(hPort, url, &size) == GC_ERR_SUCCESS) {
        url[sizeof url - 1] = '\0';
        const std::string text(url);
        const size_t a = text.find(';');
        const size_t b = a == std::string::npos ? a : text.find(';', a + 1);
        if (b != std::string::npos) {
            const uint64_t start = std::strtoull(text.c_str() + a + 1, nullptr, 16);
            const uint64_t length = std::strtoull(text.c_str() + b + 1, nullptr, 16);
            l.addresses.push_back(start);
            l.addresses.push_back(start + length);
            l.addresses.push_back(start + length - 4);
        }
    }
    return l;
}

uint64_t PickAddress(fuzz::Input& in, const Landmarks& l) {
    const uint8_t sel = in.U8();
    switch (sel % 8) {
        case 0:
            return in.U64();
        case 1:
            return ~0ULL - in.U8();
        case 2:
            if (!l.addresses.empty()) return l.addresses[in.U8() % l.addresses.size()] + static_cast<int8_t>(in.U8());
            return in.U16();
        case 3:
            return uint64_t(1) << (in.U8() % 64);
        default:
            // The framework's module registers sit low.
            return in.U16() % 0x2000;
    }
}

struct Access {
    size_t size = 0;       // what *piSize says
    size_t allocated = 0;  // what the buffer really holds
    std::unique_ptr<uint8_t[]> bytes;
    bool honest() const { return size == allocated; }
};

Access PickAccess(fuzz::Input& in, bool nullBuffer) {
    Access a;
    const uint8_t sel = in.U8();
    switch (sel % 8) {
        case 0:
            a.size = ~size_t(0) - in.U8();  // no register and no address space holds this
            break;
        case 1:
            a.size = (size_t(1) << 63) + in.U8();
            break;
        case 2:
            a.size = in.U16() % kMaxHonestSize;
            break;
        default:
            a.size = in.U8() % 33;
            break;
    }
    a.allocated = a.size <= kMaxHonestSize ? a.size : 64;
    if (!nullBuffer) {
        a.bytes.reset(new uint8_t[a.allocated]);
        for (size_t i = 0; i < a.allocated; ++i) a.bytes[i] = static_cast<uint8_t>(kFill + i);
    }
    return a;
}

bool Untouched(const Access& a) {
    for (size_t i = 0; i < a.allocated; ++i)
        if (a.bytes[i] != static_cast<uint8_t>(kFill + i)) return false;
    return true;
}
}  // namespace

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    Session session;
    if (session.ports.empty()) return 0;
    std::vector<Landmarks> landmarks;
    for (void* h : session.ports) landmarks.push_back(Survey(h));

    while (!in.Empty()) {
        const uint8_t op = in.U8();
        const size_t which = in.U8() % session.ports.size();
        void* hPort = session.ports[which];
        switch (op % 4) {
            case 0:  // read
            {
                const uint64_t address = PickAddress(in, landmarks[which]);
                Access a = PickAccess(in, (op & 0x80) != 0);
                size_t n = a.size;
                const GC_ERROR rc = GCReadPort(hPort, address, a.bytes.get(), (op & 0x40) ? nullptr : &n);
                if (rc == GC_ERR_SUCCESS)
                    FUZZ_CHECK(a.honest() && a.bytes);
                else if (a.bytes)
                    FUZZ_CHECK(Untouched(a));
                break;
            }
            case 1:  // write
            {
                const uint64_t address = PickAddress(in, landmarks[which]);
                Access a = PickAccess(in, (op & 0x80) != 0);
                if (a.bytes)
                    for (size_t i = 0; i < a.allocated; ++i) a.bytes[i] = in.U8();
                size_t n = a.size;
                const GC_ERROR rc = GCWritePort(hPort, address, a.bytes.get(), (op & 0x40) ? nullptr : &n);
                if (rc == GC_ERR_SUCCESS) FUZZ_CHECK(a.honest() && a.bytes);
                break;
            }
            default:  // stacked read or write of a few entries
            {
                const size_t count = 1 + in.U8() % 4;
                std::vector<Access> accesses;
                std::vector<PORT_REGISTER_STACK_ENTRY> entries(count);
                for (size_t i = 0; i < count; ++i) {
                    entries[i].Address = PickAddress(in, landmarks[which]);
                    accesses.push_back(PickAccess(in, (in.U8() & 0x1F) == 0));
                    entries[i].pBuffer = accesses.back().bytes.get();
                    entries[i].Size = accesses.back().size;
                }
                size_t n = count;
                const bool write = (op % 4) == 3;
                const GC_ERROR rc = write ? GCWritePortStacked(hPort, entries.data(), &n)
                                          : GCReadPortStacked(hPort, entries.data(), &n);
                if (write)
                    FUZZ_CHECK(n == count);  // never written back
                else
                    FUZZ_CHECK(n <= count);
                // Entries that went through must have been honest; a failed read leaves
                // its buffer as it was.
                const size_t done = write ? (rc == GC_ERR_SUCCESS ? count : 0) : n;
                for (size_t i = 0; i < done; ++i) FUZZ_CHECK(accesses[i].honest() && accesses[i].bytes);
                if (!write && rc != GC_ERR_SUCCESS && n < count && accesses[n].bytes)
                    FUZZ_CHECK(Untouched(accesses[n]));
                break;
            }
        }
    }
    return 0;
}
