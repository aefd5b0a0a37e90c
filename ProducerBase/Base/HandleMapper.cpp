#include <GenTLProducerBase/HandleMapper.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace HandleMapper {
namespace detail {

namespace {

// Guards creation and destruction of the one instance. Recursive: destructors run by
// Destroy may reach GetInstance on the same thread.
std::recursive_mutex g_SingletonCreationLock;

typedef std::map<int64_t, ModulePtrT> ModuleMap;
typedef std::map<int64_t, PortPtrT> PortMap;
typedef std::map<int64_t, EventSourcePtrT> EventSourceMap;
typedef std::map<int64_t, EventPtrT> EventMap;

// Largest base whose handle still shifts back to itself when read as a signed value.
const uint64_t cMaxHandleBase = static_cast<uint64_t>(INT64_MAX) >> cHandleTypeShiftValue;

int64_t Key(GenTLHandle_t h) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(h)); }

EHandleType GetHandleType(GenTLHandle_t h) {
    return static_cast<EHandleType>(static_cast<uint64_t>(Key(h)) & cHandleTypeShiftMask);
}

GenTLHandle_t MakeHandle(uint64_t base, EHandleType kind) {
    if (base > cMaxHandleBase) {
        throw std::runtime_error("Internal error. Out of handles.");
    }
    const uint64_t value = (base << cHandleTypeShiftValue) + static_cast<uint64_t>(kind);
    return reinterpret_cast<GenTLHandle_t>(static_cast<uintptr_t>(value));
}

template <class Map>
typename Map::mapped_type LookUp(GenTLHandle_t h, Map& map) {
    typename Map::iterator it = map.find(Key(h));
    if (it == map.end()) {
        return typename Map::mapped_type();
    }
    return it->second;
}

}  // namespace

class CHandleMapperData {
public:
    std::recursive_mutex m_lock;
    ModuleMap m_mapModule;
    PortMap m_mapPort;
    EventSourceMap m_mapEventSource;
    EventMap m_mapEvent;
};

uint64_t CHandleMapper::ms_nextHandle = 1;
CHandleMapper* CHandleMapper::m_pInstance = nullptr;

CHandleMapper::CHandleMapper() : m_pData(new CHandleMapperData) {}

CHandleMapper::~CHandleMapper() {
    // Whatever is left goes in event, event source, port, module order.
    EventMap events;
    EventSourceMap sources;
    PortMap ports;
    ModuleMap modules;
    events.swap(m_pData->m_mapEvent);
    sources.swap(m_pData->m_mapEventSource);
    ports.swap(m_pData->m_mapPort);
    modules.swap(m_pData->m_mapModule);
    events.clear();
    sources.clear();
    ports.clear();
    modules.clear();
    delete m_pData;
}

CHandleMapper* CHandleMapper::GetInstance() {
    std::lock_guard<std::recursive_mutex> guard(g_SingletonCreationLock);
    if (m_pInstance == nullptr) {
        m_pInstance = new CHandleMapper;
    }
    return m_pInstance;
}

void CHandleMapper::Destroy() {
    std::lock_guard<std::recursive_mutex> guard(g_SingletonCreationLock);
    if (m_pInstance == nullptr) {
        return;
    }
    CHandleMapperData* d = m_pInstance->m_pData;
    // Moving each map out before dropping it lets destructors call Remove, which then
    // finds nothing, without invalidating the map being released.
    {
        ModuleMap local;
        local.swap(d->m_mapModule);
    }
    {
        PortMap local;
        local.swap(d->m_mapPort);
    }
    {
        EventSourceMap local;
        local.swap(d->m_mapEventSource);
    }
    {
        EventMap local;
        local.swap(d->m_mapEvent);
    }
    delete m_pInstance;
    m_pInstance = nullptr;
}

namespace {
template <class Map>
GenTLHandle_t AddTo(std::recursive_mutex& lock, uint64_t& next, Map& map, const typename Map::mapped_type& p,
                    EHandleType kind) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const GenTLHandle_t h = MakeHandle(next, kind);
    map[Key(h)] = p;
    ++next;
    return h;
}
}  // namespace

GenTLHandle_t CHandleMapper::AddModule(const ModulePtrT& p) {
    return AddTo(m_pData->m_lock, ms_nextHandle, m_pData->m_mapModule, p, HandleType_Module);
}
GenTLHandle_t CHandleMapper::AddPort(const PortPtrT& p) {
    return AddTo(m_pData->m_lock, ms_nextHandle, m_pData->m_mapPort, p, HandleType_Port);
}
GenTLHandle_t CHandleMapper::AddEventSource(const EventSourcePtrT& p) {
    return AddTo(m_pData->m_lock, ms_nextHandle, m_pData->m_mapEventSource, p, HandleType_EventSource);
}
GenTLHandle_t CHandleMapper::AddEvent(const EventPtrT& p) {
    return AddTo(m_pData->m_lock, ms_nextHandle, m_pData->m_mapEvent, p, HandleType_Event);
}

namespace {
// Erases the entry but hands its reference to the caller, so the object is released
// only after the table's lock is given up: its destructor may take module locks.
template <class Map>
bool TakeOut(Map& map, GenTLHandle_t h, typename Map::mapped_type& out) {
    typename Map::iterator it = map.find(Key(h));
    if (it == map.end()) {
        return false;
    }
    out.swap(it->second);
    map.erase(it);
    return true;
}
}  // namespace

bool CHandleMapper::Remove(GenTLHandle_t h) {
    ModulePtrT module;
    PortPtrT port;
    EventSourcePtrT source;
    EventPtrT event;
    bool found = false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_pData->m_lock);
        switch (GetHandleType(h)) {
            case HandleType_Module:
                found = TakeOut(m_pData->m_mapModule, h, module);
                break;
            case HandleType_Port:
                found = TakeOut(m_pData->m_mapPort, h, port);
                break;
            case HandleType_EventSource:
                found = TakeOut(m_pData->m_mapEventSource, h, source);
                break;
            case HandleType_Event:
                found = TakeOut(m_pData->m_mapEvent, h, event);
                break;
            default:
                break;
        }
    }
    return found;
}

ModulePtrT CHandleMapper::LookUpModule(GenTLHandle_t h) {
    std::lock_guard<std::recursive_mutex> guard(m_pData->m_lock);
    if (GetHandleType(h) != HandleType_Module) {
        return ModulePtrT();
    }
    return LookUp(h, m_pData->m_mapModule);
}

PortPtrT CHandleMapper::LookUpPort(GenTLHandle_t h) {
    std::lock_guard<std::recursive_mutex> guard(m_pData->m_lock);
    switch (GetHandleType(h)) {
        case HandleType_Port:
            return LookUp(h, m_pData->m_mapPort);
        case HandleType_Module:
            return LookUp(h, m_pData->m_mapModule);
        default:
            return PortPtrT();
    }
}

EventSourcePtrT CHandleMapper::LookUpEventSource(GenTLHandle_t h) {
    std::lock_guard<std::recursive_mutex> guard(m_pData->m_lock);
    switch (GetHandleType(h)) {
        case HandleType_EventSource:
            return LookUp(h, m_pData->m_mapEventSource);
        case HandleType_Module:
            return LookUp(h, m_pData->m_mapModule);
        default:
            return EventSourcePtrT();
    }
}

EventPtrT CHandleMapper::LookUpEvent(GenTLHandle_t h) {
    std::lock_guard<std::recursive_mutex> guard(m_pData->m_lock);
    if (GetHandleType(h) != HandleType_Event) {
        return EventPtrT();
    }
    return LookUp(h, m_pData->m_mapEvent);
}

size_t CHandleMapper::GetHandleCount() {
    std::lock_guard<std::recursive_mutex> guard(m_pData->m_lock);
    return m_pData->m_mapModule.size() + m_pData->m_mapPort.size() + m_pData->m_mapEventSource.size() +
           m_pData->m_mapEvent.size();
}

GenTLHandle_t CHandleMapper::MakeSpecialStreamBufferHandle(size_t index) {
    return MakeHandle(static_cast<uint64_t>(index), HandleType_SpecialBuffer);
}

bool CHandleMapper::IsSpecialStreamBufferHandle(GenTLHandle_t h) {
    return GetHandleType(h) == HandleType_SpecialBuffer;
}

size_t CHandleMapper::IndexFromSpecialStreamBufferHandle(GenTLHandle_t h) {
    if (!IsSpecialStreamBufferHandle(h)) {
        return ~static_cast<size_t>(0);
    }
    return static_cast<size_t>(Key(h) >> cHandleTypeShiftValue);
}

uint64_t CHandleMapper::GetNextHandleBase() {
    std::lock_guard<std::recursive_mutex> guard(GetInstance()->m_pData->m_lock);
    return ms_nextHandle;
}

void CHandleMapper::SetNextHandleBase(uint64_t base) {
    std::lock_guard<std::recursive_mutex> guard(GetInstance()->m_pData->m_lock);
    ms_nextHandle = base;
}

}  // namespace detail
}  // namespace HandleMapper
