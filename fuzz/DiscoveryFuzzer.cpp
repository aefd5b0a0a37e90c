// DISCOVERY acknowledges from a hostile host, through the discovery collector into the
// GigE interface module's device list and the device information queries.
//
// Each datagram travels over loopback (127.0.0.1 only) to a socket the collector reads,
// exactly as an answer on an interface socket would; the interface entry's subnet comes
// from the input, so the foreign-subnet filter is exercised too. A datagram reaches the
// module only when it is at least 256 bytes with acknowledge code 0x0003 and passes the
// filter; the record it gets is the wire record with its first 72 bytes in host order.
// Then the list is updated and every device is queried with every information command
// into exact-size buffers.

#include "FuzzInput.h"

#include "DeviceInfoGEV.h"
#include "EnumCollector.h"
#include "InterfaceGEV.h"

#include <GenTLProducerBase/DefaultInterfaceInfo.h>
#include <GenTLProducerBase/ProducerHooks.h>

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <memory>

namespace {
class FuzzInterface : public CInterfaceGEV {
public:
    FuzzInterface()
        : CInterfaceGEV(EnumerationInfoPtr(new CDefaultInterfaceInfo("GEV", "GEV", "GigE Vision", 0)), nullptr) {}
    void BeginUpdate() {
        scoped_lock lock(m_lock);
        m_deviceIndex.PrepareUpdate();
    }
    void EndUpdate() {
        scoped_lock lock(m_lock);
        m_bList = true;
        m_deviceIndex.RemoveNotUpdatedInfos();
        if (!m_deviceIndex.Empty() && UpdateGevRegisters(0)) UpdateEnumerationInfo(0);
    }
};

class Callee : public Gx::Enumerator::Callee {
public:
    explicit Callee(FuzzInterface& module) : m_module(module) {}

    const uint8_t* sent = nullptr;  // the datagram on its way
    bool called = false;

    GXSTATUS EnumCallback(const sockaddr* pDeviceAddr, const GEV_DISCOVERY_INFO* pInfo,
                          const sockaddr* pInterfaceAddr) override {
        called = true;
        FUZZ_CHECK(pDeviceAddr && pInfo && pInterfaceAddr);
        const auto* record = reinterpret_cast<const uint8_t*>(pInfo);
        for (size_t offset = 0; offset < 72; offset += 4) {
            uint32_t word;
            std::memcpy(&word, sent + 8 + offset, 4);
            uint32_t got;
            std::memcpy(&got, record + offset, 4);
            FUZZ_CHECK(got == ntohl(word));
        }
        FUZZ_CHECK(std::memcmp(record + 72, sent + 80, sizeof(GEV_DISCOVERY_INFO) - 72) == 0);
        m_module.AddDevice(pDeviceAddr, pInfo, pInterfaceAddr);
        return 0;
    }

private:
    FuzzInterface& m_module;
};

std::vector<uint8_t> NextDatagram(fuzz::Input& in) {
    const uint8_t sel = in.U8();
    if (sel & 1) return in.Run16(400);  // anything, of any length
    // A well-formed acknowledge whose record comes from the input.
    std::vector<uint8_t> d(sel & 2 ? 256 + in.U8() % 64 : 256, 0);
    d[3] = 0x03;
    d[4] = 0x00;
    d[5] = 0xF8;
    d[6] = 0xFF;
    d[7] = 0xFF;
    if (sel & 4) d[1] = in.U8();  // any status
    const std::vector<uint8_t> record = in.Bytes(in.U8() % 2 ? 248 : in.U8() % 249);
    std::copy(record.begin(), record.end(), d.begin() + 8);
    if (sel & 8) {
        // Description strings filled to the brim, without a terminating zero.
        std::fill(d.begin() + 80, d.begin() + 256, static_cast<uint8_t>('A' + (sel >> 4)));
        if (sel & 16) std::memcpy(&d[112], "ToF-3D", 6);  // a model the producer may hide
    }
    return d;
}

void QueryDevices(FuzzInterface& module, fuzz::Input& in) {
    uint32_t count = 0;
    FUZZ_CHECK(module.IFGetNumDevices(&count) == GC_ERR_SUCCESS);
    for (uint32_t i = 0; i < count; ++i) {
        size_t idSize = 0;
        FUZZ_CHECK(module.IFGetDeviceID(i, nullptr, &idSize) == GC_ERR_SUCCESS && idSize > 0);
        std::unique_ptr<char[]> id(new char[idSize]);
        FUZZ_CHECK(module.IFGetDeviceID(i, id.get(), &idSize) == GC_ERR_SUCCESS);
        FUZZ_CHECK(id[idSize - 1] == '\0');
        static const int32_t kCommands[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 38645, 1000, 30000, 10, 20, 30, 40, -1};
        for (int32_t cmd : kCommands) {
            INFO_DATATYPE type = 0;
            size_t size = 0;
            const GC_ERROR rc = module.IFGetDeviceInfo(id.get(), cmd, &type, nullptr, &size);
            if (rc != GC_ERR_SUCCESS) continue;
            // The exact size, and sometimes one byte less, which must be refused.
            const bool shorter = size > 0 && (in.U8() & 1);
            size_t given = shorter ? size - 1 : size;
            std::unique_ptr<uint8_t[]> value(new uint8_t[given]);
            const GC_ERROR rc2 = module.IFGetDeviceInfo(id.get(), cmd, &type, value.get(), &given);
            if (shorter) FUZZ_CHECK(rc2 != GC_ERR_SUCCESS);
            if (rc2 == GC_ERR_SUCCESS && type == INFO_DATATYPE_STRING)
                FUZZ_CHECK(given > 0 && value[given - 1] == '\0');
        }
    }
    // The interface's own registers for the selected device.
    for (uint64_t address : {uint64_t(CInterfaceGEV::INTERFACE_REG_GEV_DEVICE_MACADDRESS),
                             uint64_t(CInterfaceGEV::INTERFACE_REG_GEV_DEVICE_IPADDRESS),
                             uint64_t(CInterfaceGEV::INTERFACE_REG_GEV_DEVICE_SUBNETMASK)}) {
        uint8_t value[8];
        size_t size = address == CInterfaceGEV::INTERFACE_REG_GEV_DEVICE_MACADDRESS ? 8 : 4;
        try {
            module.ReadPort(address, value, &size);
        } catch (const std::exception&) {
            // The exported layer maps these; only crashes matter here.
        }
    }
}
}  // namespace

// Modules initialise without descriptions here; the producer's hooks are not needed.
EnumerationInfoPtr GetSystemInfo() { return EnumerationInfoPtr(); }
SystemPtrT CreateSystem(EnumerationInfoPtr) { return SystemPtrT(); }
bool GetXmlFileData(const char*, std::vector<uint8_t>&, EnumerationInfoPtr&, uint64_t) { return false; }

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t control = in.U8();

    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    GxImp::CSocket receiver;
    if (receiver.Open(reinterpret_cast<sockaddr*>(&loopback)) != 0) return 0;
    sockaddr_in target{};
    FUZZ_CHECK(receiver.GetAddress(reinterpret_cast<sockaddr*>(&target)) == 0);
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    FUZZ_CHECK(sender >= 0);

    // The interface entry the answers arrive on: 127.0.0.1 with a mask from the input,
    // so that some masks put the sender outside the subnet.
    GX_SOCKET_INTERFACE_INFO entry{};
    entry.Flags = 3;
    entry.InterfaceAddrIn = loopback;
    entry.InterfaceAddrIn.sin_addr.s_addr = htonl((control & 2) ? 0x7F000002 : 0x7F000001);
    entry.SubnetMask.s_addr = htonl((control & 4) ? in.U32() : 0xFF000000);
    const bool foreign = (control & 1) != 0;
    const bool inSubnet =
        ((loopback.sin_addr.s_addr ^ entry.InterfaceAddrIn.sin_addr.s_addr) & entry.SubnetMask.s_addr) == 0;

    FuzzInterface module;
    FUZZ_CHECK(module.Initialize() == GC_ERR_SUCCESS);
    for (int round = 0; round < 2 && !in.Empty(); ++round) {
        module.BeginUpdate();
        Callee callee(module);
        GxImp::CEnumCollector collector(&callee, foreign);
        const size_t count = 1 + in.U8() % 8;
        for (size_t i = 0; i < count && !in.Empty(); ++i) {
            const std::vector<uint8_t> datagram = NextDatagram(in);
            std::vector<uint8_t> padded(datagram);
            padded.resize(std::max<size_t>(padded.size(), 256), 0);
            callee.sent = padded.data();
            callee.called = false;
            const ssize_t n = sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&target),
                                     sizeof target);
            FUZZ_CHECK(n == static_cast<ssize_t>(datagram.size()));
            FUZZ_CHECK(fuzz::WaitReadable(static_cast<int>(static_cast<SOCKET>(receiver)), 1000));
            bool valid = false;
            collector.OnReady(receiver, entry, &valid);
            const bool acceptable =
                (foreign || inSubnet) && datagram.size() >= 256 && datagram[2] == 0 && datagram[3] == 3;
            FUZZ_CHECK(valid == acceptable);
            FUZZ_CHECK(callee.called == acceptable);
        }
        module.EndUpdate();
        QueryDevices(module, in);
    }
    module.Destroy();
    close(sender);
    return 0;
}
