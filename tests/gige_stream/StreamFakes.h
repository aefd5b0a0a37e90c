// Stand-ins for the transport under the GigE data stream: a control channel that keeps
// registers in memory and logs every access, and a stream grabber whose buffers the
// test completes by hand. No socket is opened.
#ifndef TESTS_GIGE_STREAM_STREAMFAKES_H
#define TESTS_GIGE_STREAM_STREAMFAKES_H

#include "DeviceInfoGEV.h"
#include "StreamGEV.h"

#include <GenTLProducerBase/DefaultStaticStreamInfo.h>

#include "WaitObject.h"
#include "gxapi/ControlChannel.h"
#include "gxapi/GxTypes.h"
#include "gxapi/StreamGrabber.h"

#include <arpa/inet.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

class FakeControlChannel : public Gx::ControlChannel {
public:
    struct Access {
        uint32_t address;
        bool write;
    };

    FakeControlChannel() {
        regs[0x0000] = 0x00020000;  // version 2.0
        regs[0x092C] = 0x40000000;  // legacy 16-bit block ids supported
        regs[0x0960] = 0;           // 16-bit ids in use
        regs[0x093C] = 0;           // time stamp frequency: 125 MHz
        regs[0x0940] = 125000000;
        regs[0x0D04] = 1500;  // packet size
    }

    GXSTATUS Destroy() override { return GX_STATUS_SUCCESS; }
    GXSTATUS GetProperty(uint32_t, void*, size_t, size_t*) override { return GX_E_NOT_IMPLEMENTED; }
    GXSTATUS SetProperty(uint32_t, const void*, size_t) override { return GX_E_NOT_IMPLEMENTED; }
    GXSTATUS ReadReg(const uint32_t* pAddresses, uint32_t* pValues, size_t Count) override {
        for (size_t i = 0; i < Count; ++i) {
            log.push_back({pAddresses[i], false});
            if (failReads.count(pAddresses[i])) return GX_E_TIMEOUT;
            pValues[i] = regs[pAddresses[i]];
        }
        return GX_STATUS_SUCCESS;
    }
    GXSTATUS WriteReg(const uint32_t* pAddresses, const uint32_t* pValues, size_t Count) override {
        for (size_t i = 0; i < Count; ++i) {
            log.push_back({pAddresses[i], true});
            if (readOnly) return GX_E_GEV_ACCESS_DENIED;
            regs[pAddresses[i]] = pValues[i];
        }
        return GX_STATUS_SUCCESS;
    }
    GXSTATUS ReadMem(uint32_t Address, void* pData, size_t Count) override {
        log.push_back({Address, false});
        if (failReads.count(Address)) return GX_E_TIMEOUT;
        const uint32_t big = htonl(regs[Address]);
        std::memcpy(pData, &big, Count < 4 ? Count : 4);
        return GX_STATUS_SUCCESS;
    }
    GXSTATUS WriteMem(uint32_t Address, const void*, size_t) override {
        log.push_back({Address, true});
        return GX_E_NOT_IMPLEMENTED;
    }
    GXSTATUS OpenStream(uint32_t StreamIndex, const sockaddr* pDestination) override {
        const sockaddr_in* d = reinterpret_cast<const sockaddr_in*>(pDestination);
        const uint32_t addresses[] = {0x0D18u + 0x40u * StreamIndex, 0x0D00u + 0x40u * StreamIndex};
        const uint32_t values[] = {ntohl(d->sin_addr.s_addr), ntohs(d->sin_port)};
        ++openStreams;
        if (openStreamFailure) return openStreamFailure;
        return WriteReg(addresses, values, 2);
    }
    GXSTATUS CloseStream(uint32_t StreamIndex) override {
        const uint32_t address = 0x0D00u + 0x40u * StreamIndex, value = 0;
        ++closeStreams;
        return WriteReg(&address, &value, 1);
    }
    GXSTATUS SetHeartbeatTimeout(uint32_t) override { return GX_STATUS_SUCCESS; }
    GXSTATUS EnableCommandDuplication(bool) override { return GX_STATUS_SUCCESS; }
    GXSTATUS RegisterSurpriseRemovalCallback(SurpriseRemovalCallback*) override { return GX_STATUS_SUCCESS; }
    GXSTATUS OpenMessageChannel(const sockaddr*, uint32_t, uint16_t) override { return GX_E_NOT_IMPLEMENTED; }
    GXSTATUS CloseMessageChannel() override { return GX_E_NOT_IMPLEMENTED; }

    bool Touched(uint32_t address) const {
        for (const Access& a : log)
            if (a.address == address) return true;
        return false;
    }
    bool Wrote(uint32_t address) const {
        for (const Access& a : log)
            if (a.address == address && a.write) return true;
        return false;
    }

    std::map<uint32_t, uint32_t> regs;
    std::set<uint32_t> failReads;
    std::vector<Access> log;
    bool readOnly = false;
    GXSTATUS openStreamFailure = GX_STATUS_SUCCESS;
    int openStreams = 0;
    int closeStreams = 0;
};

// A grabber whose queued buffers complete when the test says so, in queue order.
class FakeGrabber : public Gx::StreamGrabber {
public:
    struct Alloc {
        uint32_t maxBuffers;
        size_t maxDataSize;
        uint32_t packetSize;
        bool extendedId;
    };
    struct Slot {
        void* leader;
        void* data;
        size_t dataSize;
        void* trailer;
        void* context;
    };

    class Attached final : public AttachedBuffer {
    public:
        Attached(FakeGrabber* g, size_t slot) : grabber(g), index(slot), generation(g->generation) {}
        GXSTATUS Queue() override {
            if (generation != grabber->generation || !grabber->allocated) return GX_STATUS_FALSE;
            for (size_t q : grabber->queued)
                if (q == index) return GX_STATUS_FALSE;
            grabber->queued.push_back(index);
            return GX_STATUS_SUCCESS;
        }
        GXSTATUS Detach() override {
            if (generation == grabber->generation) grabber->detached.insert(index);
            --grabber->liveHandles;
            delete this;
            return GX_STATUS_SUCCESS;
        }
        FakeGrabber* grabber;
        size_t index;
        uint32_t generation;
    };

    GXSTATUS Destroy() override {
        destroyed = true;
        return GX_STATUS_SUCCESS;
    }
    GXSTATUS GetProperty(uint32_t Id, void* pValue, size_t Size, size_t* pLength) override {
        if (Id > 11 || Size != 4 || !pValue) return GX_E_INVALID_PARAMETER;
        const uint32_t v = properties[Id];
        std::memcpy(pValue, &v, 4);
        if (pLength) *pLength = 4;
        return GX_STATUS_SUCCESS;
    }
    GXSTATUS SetProperty(uint32_t Id, const void* pValue, size_t Size) override {
        if (Size != 4 || !pValue) return GX_E_INVALID_PARAMETER;
        if (Id == STREAMGRABBER_SOCKET_PARAMETER_RECEPTION) {
            uint32_t v = 0;
            std::memcpy(&v, pValue, 4);
            receptionLog.push_back(v != 0);
            return GX_STATUS_SUCCESS;
        }
        if (Id > 3) return GX_E_INVALID_PARAMETER;
        std::memcpy(&properties[Id], pValue, 4);
        return GX_STATUS_SUCCESS;
    }
    // Every opening (true) and closing (false) of the reception, in order.
    std::vector<bool> receptionLog;
    GXSTATUS GetAddress(sockaddr* pAddress) override {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = localAddress;
        a.sin_port = htons(boundPort);
        std::memcpy(pAddress, &a, sizeof(a));
        return GX_STATUS_SUCCESS;
    }
    GXSTATUS GetType(Types* pType) override {
        *pType = Socket;
        return GX_STATUS_SUCCESS;
    }
    GXSTATUS AllocResources(uint32_t MaxNrBuffers, size_t MaxDataSize, uint32_t PacketSize, uint32_t,
                            bool ExtendedId) override {
        if (allocated) return 0xE1000013;  // already allocated
        if (allocFailure) return allocFailure;
        allocs.push_back({MaxNrBuffers, MaxDataSize, PacketSize, ExtendedId});
        allocated = true;
        return GX_STATUS_SUCCESS;
    }
    GXSTATUS FreeResources() override {
        ++generation;
        ++frees;
        Flush();
        completed.clear();
        allocated = false;
        waitObject = nullptr;
        return GX_STATUS_SUCCESS;
    }
    GXSTATUS AttachBuffer(void* pLeader, size_t, void* pData, size_t DataSize, void* pTrailer, size_t,
                          void* pUserContext, AttachedBuffer** ppBuffer) override {
        *ppBuffer = nullptr;
        if (!allocated) return GX_E_UNINITIALIZED;
        if (attachFailure) return attachFailure;
        if (attaches >= attachLimit) return GX_E_NO_RESOURCES;
        slots.push_back({pLeader, pData, DataSize, pTrailer, pUserContext});
        ++attaches;
        ++liveHandles;
        *ppBuffer = new Attached(this, slots.size() - 1);
        return GX_STATUS_SUCCESS;
    }
    GXSTATUS RetrieveBuffer(void** ppUserContext, AcquisitionResult* pResult) override {
        if (completed.empty()) return GX_STATUS_FALSE;
        *ppUserContext = slots[completed.front().first].context;
        *pResult = completed.front().second;
        completed.pop_front();
        if (completed.empty() && waitObject) ResetWaitObject(waitObject);
        return GX_STATUS_SUCCESS;
    }
    GXSTATUS RegisterWaitObject(WaitObject_t WaitObject) override {
        waitObject = WaitObject;
        return GX_STATUS_SUCCESS;
    }
    GXSTATUS Flush() override {
        while (!queued.empty()) Finish(0xE1000017, 0, 0, 0, 0);
        return GX_STATUS_SUCCESS;
    }

    // Completes the oldest queued buffer as a Mono8 image of width x height whose bytes
    // are the block id plus the position.
    bool CompleteImage(uint64_t blockId, uint32_t width, uint32_t height) {
        if (queued.empty()) return false;
        const Slot& s = slots[queued.front()];
        const size_t size = size_t(width) * height;
        if (size > s.dataSize) return false;
        uint8_t* data = static_cast<uint8_t*>(s.data);
        for (size_t i = 0; i < size; ++i) data[i] = uint8_t(blockId + i);
        uint8_t leader[36] = {0};
        const uint32_t words[] = {
            htonl(1), htonl(0), htonl(uint32_t(blockId * 1000)), htonl(0x01080001), htonl(width), htonl(height), 0,
            0,        0};
        std::memcpy(leader, words, sizeof(leader));
        std::memcpy(s.leader, leader, sizeof(leader));
        const uint32_t trailer[] = {htonl(1), htonl(height)};
        std::memcpy(s.trailer, trailer, sizeof(trailer));
        Finish(0, 36, size, 8, blockId);
        return true;
    }

    void Finish(GXSTATUS status, size_t leader, size_t data, size_t trailer, uint64_t blockId) {
        AcquisitionResult r{status, leader, data, trailer, blockId, data};
        completed.push_back({queued.front(), r});
        queued.pop_front();
        if (waitObject) SignalWaitObject(waitObject);
    }

    uint32_t localAddress = htonl(0x7F000001);
    uint16_t boundPort = 50123;
    uint32_t properties[12] = {1, 40, 200, 2048, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<Alloc> allocs;
    bool allocated = false;
    GXSTATUS allocFailure = GX_STATUS_SUCCESS;
    GXSTATUS attachFailure = GX_STATUS_SUCCESS;
    // Attaches beyond this many fail as a full pool would.
    int attachLimit = 1 << 30;
    int frees = 0;
    int attaches = 0;
    int liveHandles = 0;
    uint32_t generation = 0;
    bool destroyed = false;
    std::vector<Slot> slots;
    std::deque<size_t> queued;
    std::deque<std::pair<size_t, AcquisitionResult>> completed;
    std::set<size_t> detached;
    WaitObject_t waitObject = nullptr;
};

struct GrabberCreation {
    Gx::StreamGrabber::Types type;
    sockaddr_in local;
    bool multicast;
    sockaddr_in group;
};

// The GigE stream over fake grabbers; the test keeps every grabber it was given.
class TestStreamGEV : public CStreamGEV {
public:
    using CStreamGEV::CStreamGEV;
    // The grabbers below die with this object, so the stream lets go of them first.
    ~TestStreamGEV() override { Destroy(); }
    using CStreamGEV::m_currentTransmissionType;
    using CStreamGEV::m_pStreamGrabber;

    FakeGrabber* Grabber() { return static_cast<FakeGrabber*>(m_pStreamGrabber); }

    std::vector<std::unique_ptr<FakeGrabber>> grabbers;
    std::vector<GrabberCreation> creations;
    GXSTATUS createFailure = GX_STATUS_SUCCESS;

protected:
    GXSTATUS CreateStreamGrabber(Gx::StreamGrabber::Types type, const sockaddr*, const sockaddr* pInterface,
                                 const sockaddr* pMulticast, Gx::StreamGrabber** ppGrabber) override {
        GrabberCreation c{};
        c.type = type;
        std::memcpy(&c.local, pInterface, sizeof(c.local));
        c.multicast = pMulticast != nullptr;
        if (pMulticast) std::memcpy(&c.group, pMulticast, sizeof(c.group));
        creations.push_back(c);
        if (createFailure) return createFailure;
        grabbers.emplace_back(new FakeGrabber);
        // A grabber on a fixed destination port listens there; otherwise the system picks one.
        if (c.local.sin_port) grabbers.back()->boundPort = ntohs(c.local.sin_port);
        *ppGrabber = grabbers.back().get();
        return GX_STATUS_SUCCESS;
    }
};

inline sockaddr_in Ipv4Address(const char* text, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, text, &a.sin_addr);
    return a;
}

// A device record of a camera at 192.168.1.5/24 seen from host 192.168.1.1.
inline CDeviceInfoGEV MakeDeviceInfo() {
    GEV_DISCOVERY_INFO info;
    std::memset(&info, 0, sizeof(info));
    info.CurrentIP.Address = 0xC0A80105;
    info.CurrentSubnetMask.Address = 0xFFFFFF00;
    std::strcpy(info.Description.ModelName, "Cam");
    std::strcpy(info.Description.SerialNumber, "SN1");
    const sockaddr_in device = Ipv4Address("192.168.1.5", 3956);
    const sockaddr_in host = Ipv4Address("192.168.1.1", 40000);
    return CDeviceInfoGEV(reinterpret_cast<const sockaddr*>(&device), &info, reinterpret_cast<const sockaddr*>(&host));
}

#endif
