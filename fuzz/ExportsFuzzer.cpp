// A sequence of exported GenTL calls on the fake producer: any function, any handle
// (live, closed, of the wrong kind, null, all ones or made up), any info command, sizes
// and null pointers, announced buffers, acquisition and events, the library closed and
// initialised again in between.
//
// All-ones pointers go only with handles that cannot be valid, where every function
// must refuse before it touches an argument; with live handles pointers are null or
// real. Out buffers are exact-size heap blocks, so writing past the size the consumer
// gave is an AddressSanitizer report. Waits use time-outs of at most 2 ms.

#include "FakeSession.h"
#include "FuzzInput.h"

#include <memory>

using namespace GenTL;

namespace {
void* const kAllOnes = reinterpret_cast<void*>(~uintptr_t(0));

class Sequence {
public:
    explicit Sequence(fuzz::Input& in) : m_in(in) {}

    void Run() {
        GCInitLib();
        while (!m_in.Empty()) Step();
        GCCloseLib();
    }

private:
    // ------------------------------------------------------------ argument pickers

    // A handle; m_bogus tells whether it can be valid.
    void* Handle(const std::vector<void*>& preferred) {
        const uint8_t sel = m_in.U8();
        m_bogus = false;
        switch (sel % 16) {
            case 0:
                m_bogus = true;
                return nullptr;
            case 1:
                m_bogus = true;
                return kAllOnes;
            case 2:
                m_bogus = true;
                return reinterpret_cast<void*>(uintptr_t(m_in.U64()) | (uintptr_t(1) << 62));
            case 3: {
                // Another kind's bits on a real handle.
                void* h = Any();
                return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(h) ^ (m_in.U8() & 0xF));
            }
            case 4:
            case 5:
                return Any();
            default:
                if (preferred.empty()) return Any();
                return preferred[m_in.U8() % preferred.size()];
        }
    }

    void* Any() {
        if (m_all.empty()) return nullptr;
        return m_all[m_in.U8() % m_all.size()];
    }

    // An out pointer to a T: null, real, or all ones with a bogus handle.
    template <typename T>
    T* Out() {
        const uint8_t sel = m_in.U8() % 8;
        if (sel == 0) return nullptr;
        if (sel == 1 && m_bogus)  // never touched: the handle is refused first
            return static_cast<T*>(kAllOnes);
        m_slots.emplace_back(new uint8_t[sizeof(T)]());
        return reinterpret_cast<T*>(m_slots.back().get());
    }

    // A size and a buffer of exactly that size (or null; or all ones when bogus).
    struct Sized {
        void* buffer = nullptr;
        size_t* size = nullptr;
    };
    Sized Buffer() {
        Sized s;
        const uint8_t sel = m_in.U8();
        if ((sel & 7) == 0) return s;  // null size pointer
        m_sizes.emplace_back(new size_t(0));
        s.size = m_sizes.back().get();
        switch ((sel >> 3) & 3) {
            case 0:
                *s.size = 0;
                break;
            case 1:
                *s.size = m_in.U8() % 9;
                break;
            case 2:
                *s.size = m_in.U8();
                break;
            default:
                *s.size = m_in.U16() % 4097;
                break;
        }
        if (sel & 0x20)
            s.buffer = nullptr;  // size query
        else if ((sel & 0x40) && m_bogus)
            s.buffer = kAllOnes;
        else {
            m_slots.emplace_back(new uint8_t[*s.size]);
            s.buffer = m_slots.back().get();
        }
        return s;
    }

    int32_t InfoCmd() {
        const uint8_t sel = m_in.U8();
        if (sel < 224) return sel % 48;
        static const int32_t kOthers[] = {1000, 1001, 1002, 38645, 30000, 10, 20, 30, 40, -1, INT32_MIN, 0x7FFFFFFF};
        if (sel < 224 + 12) return kOthers[sel - 224];
        return static_cast<int32_t>(m_in.U32());
    }

    // An identifier: a real one of the fake producer, nothing, or made-up text.
    const char* Id() {
        static const char* const kIds[] = {"IF0", "IF1", "IF0-DEV0", "IF0-DEV1", "IF1-DEV0", "Stream0", "Stream1", ""};
        const uint8_t sel = m_in.U8();
        if (sel % 16 == 0) return nullptr;
        if (sel % 16 < 12) return kIds[sel % 8];
        std::vector<uint8_t> text = m_in.Run8();
        text.push_back(0);
        m_slots.emplace_back(new uint8_t[text.size()]);
        std::memcpy(m_slots.back().get(), text.data(), text.size());
        return reinterpret_cast<const char*>(m_slots.back().get());
    }

    void Keep(std::vector<void*>& list, void* h) {
        if (h && h != kAllOnes) {
            list.push_back(h);
            m_all.push_back(h);
        }
    }

    template <typename T>
    void KeepOut(std::vector<void*>& list, GC_ERROR rc, T* out) {
        if (rc == GC_ERR_SUCCESS && out && static_cast<void*>(out) != kAllOnes)
            Keep(list, reinterpret_cast<void*>(*out));
    }

    // ------------------------------------------------------------ the calls

    void Step() {
        const uint8_t op = m_in.U8();
        m_slots.clear();
        m_sizes.clear();
        // Arguments are picked one statement at a time: the order of evaluation within
        // a call differs between compilers, and an input must replay the same anywhere.
        switch (op % 48) {
            case 0: {
                m_bogus = false;
                const int32_t cmd = InfoCmd();
                auto* t = Out<INFO_DATATYPE>();
                Sized b = Buffer();
                GCGetInfo(cmd, t, b.buffer, b.size);
                break;
            }
            case 1: {
                m_bogus = false;
                auto* e = Out<GC_ERROR>();
                Sized b = Buffer();
                GCGetLastError(e, static_cast<char*>(b.buffer), b.size);
                break;
            }
            case 2:
                if ((op & 0xC0) == 0xC0) {
                    GCCloseLib();
                    GCInitLib();
                }
                break;
            case 3: {
                m_bogus = false;
                TL_HANDLE* o = Out<TL_HANDLE>();
                KeepOut(m_systems, TLOpen(o), o);
                break;
            }
            case 4:
                TLClose(Handle(m_systems));
                break;
            case 5: {
                void* h = Handle(m_systems);
                const int32_t cmd = InfoCmd();
                auto* t = Out<INFO_DATATYPE>();
                Sized b = Buffer();
                TLGetInfo(h, cmd, t, b.buffer, b.size);
                break;
            }
            case 6: {
                void* h = Handle(m_systems);
                auto* c = Out<bool8_t>();
                TLUpdateInterfaceList(h, c, m_in.U8());
                break;
            }
            case 7: {
                void* h = Handle(m_systems);
                TLGetNumInterfaces(h, Out<uint32_t>());
                break;
            }
            case 8: {
                void* h = Handle(m_systems);
                const uint32_t i = m_in.U8() % 4;
                Sized b = Buffer();
                TLGetInterfaceID(h, i, static_cast<char*>(b.buffer), b.size);
                break;
            }
            case 9: {
                void* h = Handle(m_systems);
                const char* id = Id();
                const int32_t cmd = InfoCmd();
                auto* t = Out<INFO_DATATYPE>();
                Sized b = Buffer();
                TLGetInterfaceInfo(h, id, cmd, t, b.buffer, b.size);
                break;
            }
            case 10: {
                void* h = Handle(m_systems);
                const char* id = Id();
                IF_HANDLE* o = Out<IF_HANDLE>();
                KeepOut(m_ifaces, TLOpenInterface(h, id, o), o);
                break;
            }
            case 11:
                IFClose(Handle(m_ifaces));
                break;
            case 12: {
                void* h = Handle(m_ifaces);
                const int32_t cmd = InfoCmd();
                auto* t = Out<INFO_DATATYPE>();
                Sized b = Buffer();
                IFGetInfo(h, cmd, t, b.buffer, b.size);
                break;
            }
            case 13: {
                void* h = Handle(m_ifaces);
                IFGetNumDevices(h, Out<uint32_t>());
                break;
            }
            case 14: {
                void* h = Handle(m_ifaces);
                const uint32_t i = m_in.U8() % 4;
                Sized b = Buffer();
                IFGetDeviceID(h, i, static_cast<char*>(b.buffer), b.size);
                break;
            }
            case 15: {
                void* h = Handle(m_ifaces);
                auto* c = Out<bool8_t>();
                IFUpdateDeviceList(h, c, m_in.U8());
                break;
            }
            case 16: {
                void* h = Handle(m_ifaces);
                const char* id = Id();
                const int32_t cmd = InfoCmd();
                auto* t = Out<INFO_DATATYPE>();
                Sized b = Buffer();
                IFGetDeviceInfo(h, id, cmd, t, b.buffer, b.size);
                break;
            }
            case 17: {
                void* h = Handle(m_ifaces);
                const char* id = Id();
                const DEVICE_ACCESS_FLAGS f = m_in.U8() % 8;
                DEV_HANDLE* o = Out<DEV_HANDLE>();
                KeepOut(m_devices, IFOpenDevice(h, id, f, o), o);
                break;
            }
            case 18: {
                void* h = Handle(m_ifaces);
                IFGetParentTL(h, Out<TL_HANDLE>());
                break;
            }
            case 19: {
                void* h = Handle(m_devices);
                PORT_HANDLE* o = Out<PORT_HANDLE>();
                KeepOut(m_ports, DevGetPort(h, o), o);
                break;
            }
            case 20: {
                void* h = Handle(m_devices);
                DevGetNumDataStreams(h, Out<uint32_t>());
                break;
            }
            case 21: {
                void* h = Handle(m_devices);
                const uint32_t i = m_in.U8() % 4;
                Sized b = Buffer();
                DevGetDataStreamID(h, i, static_cast<char*>(b.buffer), b.size);
                break;
            }
            case 22: {
                void* h = Handle(m_devices);
                const char* id = Id();
                DS_HANDLE* o = Out<DS_HANDLE>();
                KeepOut(m_streams, DevOpenDataStream(h, id, o), o);
                break;
            }
            case 23: {
                void* h = Handle(m_devices);
                const int32_t cmd = InfoCmd();
                auto* t = Out<INFO_DATATYPE>();
                Sized b = Buffer();
                DevGetInfo(h, cmd, t, b.buffer, b.size);
                break;
            }
            case 24:
                DevClose(Handle(m_devices));
                break;
            case 25: {
                void* h = Handle(m_devices);
                DevGetParentIF(h, Out<IF_HANDLE>());
                break;
            }
            case 26:
                Announce(false);
                break;
            case 27:
                Announce(true);
                break;
            case 28: {
                void* h = Handle(m_streams);
                DSFlushQueue(h, static_cast<ACQ_QUEUE_TYPE>(m_in.U8() % 8));
                break;
            }
            case 29: {
                void* h = Handle(m_streams);
                const uint8_t sel = m_in.U8();
                DSStartAcquisition(h, sel & 1, (sel & 2) ? ~0ULL : sel >> 2);
                break;
            }
            case 30: {
                void* h = Handle(m_streams);
                DSStopAcquisition(h, m_in.U8() % 3);
                break;
            }
            case 31: {
                void* h = Handle(m_streams);
                const int32_t cmd = InfoCmd();
                auto* t = Out<INFO_DATATYPE>();
                Sized b = Buffer();
                DSGetInfo(h, cmd, t, b.buffer, b.size);
                break;
            }
            case 32: {
                void* h = Handle(m_streams);
                const uint32_t i = m_in.U8() % 8;
                BUFFER_HANDLE* o = Out<BUFFER_HANDLE>();
                const GC_ERROR rc = DSGetBufferID(h, i, o);
                if (rc == GC_ERR_SUCCESS && o && static_cast<void*>(o) != kAllOnes) m_buffers.push_back(*o);
                break;
            }
            case 33:
                DSClose(Handle(m_streams));
                break;
            case 34: {
                void* h = Handle(m_streams);
                void* b = BufferHandle();
                auto* pb = Out<void*>();
                auto* pp = Out<void*>();
                DSRevokeBuffer(h, b, pb, pp);
                break;
            }
            case 35: {
                void* h = Handle(m_streams);
                DSQueueBuffer(h, BufferHandle());
                break;
            }
            case 36: {
                void* h = Handle(m_streams);
                void* b = BufferHandle();
                const int32_t cmd = InfoCmd();
                auto* t = Out<INFO_DATATYPE>();
                Sized s = Buffer();
                DSGetBufferInfo(h, b, cmd, t, s.buffer, s.size);
                break;
            }
            case 37: {
                void* h = Handle(m_streams);
                void* b = BufferHandle();
                DSGetNumBufferParts(h, b, Out<uint32_t>());
                break;
            }
            case 38: {
                void* h = Handle(m_streams);
                void* b = BufferHandle();
                const uint32_t part = m_in.U8() % 4;
                const int32_t cmd = InfoCmd();
                auto* t = Out<INFO_DATATYPE>();
                Sized s = Buffer();
                DSGetBufferPartInfo(h, b, part, cmd, t, s.buffer, s.size);
                break;
            }
            case 39:
                ChunkData();
                break;
            case 40: {
                void* h = Handle(m_streams);
                DSGetParentDev(h, Out<DEV_HANDLE>());
                break;
            }
            case 41:
                Ports();
                break;
            case 42: {
                void* h = Handle(m_all);
                const EVENT_TYPE t = EventType();
                EVENT_HANDLE* o = Out<EVENT_HANDLE>();
                KeepOut(m_events, GCRegisterEvent(h, t, o), o);
                break;
            }
            case 43: {
                void* h = Handle(m_all);
                GCUnregisterEvent(h, EventType());
                break;
            }
            case 44: {
                void* h = Handle(m_events);
                Sized b = Buffer();
                const GC_ERROR rc = EventGetData(h, b.buffer, b.size, m_in.U8() % 3);
                if (rc == GC_ERR_SUCCESS && b.buffer && b.buffer != kAllOnes && b.size && *b.size)
                    m_lastEvent.assign(static_cast<uint8_t*>(b.buffer), static_cast<uint8_t*>(b.buffer) + *b.size);
                break;
            }
            case 45:
                EventDataInfo();
                break;
            case 46: {
                void* h = Handle(m_events);
                const int32_t cmd = InfoCmd();
                auto* t = Out<INFO_DATATYPE>();
                Sized b = Buffer();
                EventGetInfo(h, cmd, t, b.buffer, b.size);
                break;
            }
            default: {
                void* h = Handle(m_events);
                if (op & 0x40)
                    EventKill(h);
                else
                    EventFlush(h);
                break;
            }
        }
    }

    EVENT_TYPE EventType() {
        const uint8_t sel = m_in.U8();
        return sel < 250 ? sel % 7 : (sel == 250 ? 1000 : static_cast<int32_t>(m_in.U32()));
    }

    void* BufferHandle() {
        const uint8_t sel = m_in.U8();
        m_bogus = false;
        if (sel % 8 == 0) {
            m_bogus = true;
            return nullptr;
        }
        if (sel % 8 == 1) {
            // A made-up buffer handle: kind 6 with any index.
            return reinterpret_cast<void*>((uintptr_t(m_in.U32()) << 4) | 6);
        }
        if (sel % 8 == 2) return Any();
        if (m_buffers.empty()) return nullptr;
        return m_buffers[m_in.U8() % m_buffers.size()];
    }

    void Announce(bool alloc) {
        void* h = Handle(m_streams);
        const size_t size = (m_in.U8() & 1) ? m_in.U16() % 8193 : m_in.U8();
        void* priv = kAllOnes;
        if (m_in.U8() & 1) priv = reinterpret_cast<void*>(uintptr_t(m_in.U32()));
        BUFFER_HANDLE* o = Out<BUFFER_HANDLE>();
        GC_ERROR rc;
        if (alloc)
            rc = DSAllocAndAnnounceBuffer(h, size, priv, o);
        else {
            // The memory stays the consumer's until the library is closed.
            void* memory = nullptr;
            if (m_in.U8() % 8 != 0) {
                m_announced.emplace_back(new uint8_t[size]);
                memory = m_announced.back().get();
            }
            rc = DSAnnounceBuffer(h, memory, size, priv, o);
        }
        if (rc == GC_ERR_SUCCESS && o && static_cast<void*>(o) != kAllOnes) m_buffers.push_back(*o);
    }

    void ChunkData() {
        void* h = Handle(m_streams);
        void* b = BufferHandle();
        const uint8_t sel = m_in.U8();
        size_t count = sel % 4;
        std::unique_ptr<SINGLE_CHUNK_DATA[]> chunks(count ? new SINGLE_CHUNK_DATA[count] : nullptr);
        DSGetBufferChunkData(h, b, (sel & 4) ? nullptr : chunks.get(), (sel & 8) ? nullptr : &count);
    }

    void Ports() {
        std::vector<void*> ports = m_ports;
        ports.insert(ports.end(), m_all.begin(), m_all.end());
        void* h = Handle(ports);
        const uint8_t sel = m_in.U8();
        switch (sel % 6) {
            case 0: {
                const int32_t cmd = InfoCmd();
                auto* t = Out<INFO_DATATYPE>();
                Sized b = Buffer();
                GCGetPortInfo(h, cmd, t, b.buffer, b.size);
                break;
            }
            case 1: {
                Sized b = Buffer();
                GCGetPortURL(h, static_cast<char*>(b.buffer), b.size);
                break;
            }
            case 2:
                GCGetNumPortURLs(h, Out<uint32_t>());
                break;
            case 3: {
                const uint32_t i = m_in.U8() % 4;
                const int32_t cmd = InfoCmd();
                auto* t = Out<INFO_DATATYPE>();
                Sized b = Buffer();
                GCGetPortURLInfo(h, i, cmd, t, b.buffer, b.size);
                break;
            }
            case 4: {
                const uint64_t a = m_in.U16();
                Sized b = Buffer();
                GCReadPort(h, a, b.buffer, b.size);
                break;
            }
            default: {
                const uint64_t a = m_in.U16();
                Sized b = Buffer();
                GCWritePort(h, a, b.buffer, b.size);
                break;
            }
        }
    }

    void EventDataInfo() {
        void* h = Handle(m_events);
        std::vector<uint8_t> in = (m_in.U8() & 1) ? m_lastEvent : m_in.Run8();
        std::unique_ptr<uint8_t[]> inBuffer(new uint8_t[in.size()]);
        if (!in.empty()) std::memcpy(inBuffer.get(), in.data(), in.size());
        const int32_t cmd = InfoCmd();
        auto* t = Out<INFO_DATATYPE>();
        Sized b = Buffer();
        const bool nullIn = m_in.U8() % 8 == 0;
        EventGetDataInfo(h, nullIn ? nullptr : inBuffer.get(), in.size(), cmd, t, b.buffer, b.size);
    }

    fuzz::Input& m_in;
    bool m_bogus = false;
    std::vector<void*> m_all, m_systems, m_ifaces, m_devices, m_streams, m_ports, m_events, m_buffers;
    std::vector<std::unique_ptr<uint8_t[]>> m_slots;
    std::vector<std::unique_ptr<size_t>> m_sizes;
    std::vector<std::unique_ptr<uint8_t[]>> m_announced;
    std::vector<uint8_t> m_lastEvent;
};
}  // namespace

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    Sequence(in).Run();
    return 0;
}
