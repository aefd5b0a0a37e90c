// The process-wide handle table: maps GenTL handle values to counted references of the
// modules, ports, event sources and events behind them. Buffer handles encode the buffer's
// index in its data stream and never enter the table.
#ifndef GENTLPRODUCERBASE_HANDLEMAPPER_H
#define GENTLPRODUCERBASE_HANDLEMAPPER_H

#include <GenTLProducerBase/ModuleInterfaces.h>

#include <boost/pointer_cast.hpp>

#include <cstddef>
#include <cstdint>

namespace HandleMapper {
namespace detail {

enum EHandleType : uint32_t {
    HandleType_Module = 0,
    HandleType_Port = 1,
    HandleType_EventSource = 2,
    HandleType_Event = 3,
    HandleType_Reserved4 = 4,
    HandleType_Reserved5 = 5,
    HandleType_SpecialBuffer = 6,
    HandleType_Reserved7 = 7
};

const uint32_t cHandleTypeShiftMask = 15;
const uint32_t cHandleTypeShiftValue = 4;

class CHandleMapperData;

class CHandleMapper {
public:
    static CHandleMapper* GetInstance();
    static void Destroy();

    GenTLHandle_t AddModule(const ModulePtrT& p);
    GenTLHandle_t AddPort(const PortPtrT& p);
    GenTLHandle_t AddEventSource(const EventSourcePtrT& p);
    GenTLHandle_t AddEvent(const EventPtrT& p);
    bool Remove(GenTLHandle_t h);

    ModulePtrT LookUpModule(GenTLHandle_t h);
    PortPtrT LookUpPort(GenTLHandle_t h);
    EventSourcePtrT LookUpEventSource(GenTLHandle_t h);
    EventPtrT LookUpEvent(GenTLHandle_t h);
    size_t GetHandleCount();

    static GenTLHandle_t MakeSpecialStreamBufferHandle(size_t index);
    static bool IsSpecialStreamBufferHandle(GenTLHandle_t h);
    static size_t IndexFromSpecialStreamBufferHandle(GenTLHandle_t h);

    // The next base value; exposed so tests can reach the end of the handle range.
    static uint64_t GetNextHandleBase();
    static void SetNextHandleBase(uint64_t base);

private:
    CHandleMapper();
    ~CHandleMapper();
    CHandleMapper(const CHandleMapper&) = delete;
    CHandleMapper& operator=(const CHandleMapper&) = delete;

    CHandleMapperData* m_pData;
    static uint64_t ms_nextHandle;
    static CHandleMapper* m_pInstance;
};

}  // namespace detail

inline detail::CHandleMapper* Instance() { return detail::CHandleMapper::GetInstance(); }

inline SystemPtrT LookUpSystem(GenTLHandle_t h) {
    return boost::dynamic_pointer_cast<ISystem>(Instance()->LookUpModule(h));
}
inline InterfacePtrT LookUpInterface(GenTLHandle_t h) {
    return boost::dynamic_pointer_cast<IInterface>(Instance()->LookUpModule(h));
}
inline DevicePtrT LookUpDevice(GenTLHandle_t h) {
    return boost::dynamic_pointer_cast<IDevice>(Instance()->LookUpModule(h));
}
inline StreamPtrT LookUpStream(GenTLHandle_t h) {
    return boost::dynamic_pointer_cast<IStream>(Instance()->LookUpModule(h));
}
inline StreamBufferPtrT LookUpStreamBuffer(GenTLHandle_t h) {
    return boost::dynamic_pointer_cast<IStreamBuffer>(Instance()->LookUpModule(h));
}
inline PortPtrT LookUpPort(GenTLHandle_t h) { return Instance()->LookUpPort(h); }
inline EventSourcePtrT LookUpEventSource(GenTLHandle_t h) { return Instance()->LookUpEventSource(h); }
inline EventPtrT LookUpEvent(GenTLHandle_t h) { return Instance()->LookUpEvent(h); }

inline GenTLHandle_t AddSystem(const SystemPtrT& p) { return Instance()->AddModule(p); }
inline GenTLHandle_t AddInterface(const InterfacePtrT& p) { return Instance()->AddModule(p); }
inline GenTLHandle_t AddDevice(const DevicePtrT& p) { return Instance()->AddModule(p); }
inline GenTLHandle_t AddStream(const StreamPtrT& p) { return Instance()->AddModule(p); }
inline GenTLHandle_t AddPort(const PortPtrT& p) { return Instance()->AddPort(p); }
inline GenTLHandle_t AddEvent(const EventPtrT& p) { return Instance()->AddEvent(p); }

inline bool RemoveSystem(GenTLHandle_t h) { return Instance()->Remove(h); }
inline bool RemoveInterface(GenTLHandle_t h) { return Instance()->Remove(h); }
inline bool RemoveDevice(GenTLHandle_t h) { return Instance()->Remove(h); }
inline bool RemoveStream(GenTLHandle_t h) { return Instance()->Remove(h); }
inline bool RemoveStreamBuffer(GenTLHandle_t h) { return Instance()->Remove(h); }
inline bool RemovePort(GenTLHandle_t h) { return Instance()->Remove(h); }
inline bool RemoveEvent(GenTLHandle_t h) { return Instance()->Remove(h); }

inline GenTLHandle_t MakeSpecialStreamBufferHandle(size_t index) {
    return detail::CHandleMapper::MakeSpecialStreamBufferHandle(index);
}
inline bool IsSpecialStreamBufferHandle(GenTLHandle_t h) {
    return detail::CHandleMapper::IsSpecialStreamBufferHandle(h);
}
inline size_t IndexFromSpecialStreamBufferHandle(GenTLHandle_t h) {
    return detail::CHandleMapper::IndexFromSpecialStreamBufferHandle(h);
}

inline void Destroy() { detail::CHandleMapper::Destroy(); }

}  // namespace HandleMapper

#endif
