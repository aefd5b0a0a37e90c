// Event functions.
#include <GenTLProducerBase/CallFrame.h>
#include <GenTLProducerBase/HandleMapper.h>
#include <GenTLProducerBase/LibraryState.h>

namespace {
const GC_ERROR cInvalidHandle = GC_ERR_INVALID_HANDLE;

bool HandleChecks(CCallFrame& f, void* h) {
    return f.NotInitialized() ||
           f.FailIf(h == nullptr || LibraryState::hSystem.load() == nullptr, GC_ERR_INVALID_HANDLE);
}

template <class Op>
GC_ERROR WithEvent(EVENT_HANDLE hEvent, Op&& op) {
    EventPtrT event = HandleMapper::LookUpEvent(hEvent);
    return event ? op(*event) : cInvalidHandle;
}
}  // namespace

GC_ERROR GC_CALLTYPE GenTL::GCRegisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) {
    CCallFrame f("GCRegisterEvent");
    f.Entry("hEventSrc=%p, iEventID=%d, phEvent=%p", hEventSrc, iEventID, static_cast<void*>(phEvent));
    if (HandleChecks(f, hEventSrc) || f.FailIf(phEvent == nullptr, GC_ERR_INVALID_PARAMETER) ||
        f.FailIf(HandleMapper::IsSpecialStreamBufferHandle(hEventSrc), GC_ERR_NOT_IMPLEMENTED)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        EventSourcePtrT source = HandleMapper::LookUpEventSource(hEventSrc);
        return source ? source->Register(iEventID, phEvent) : cInvalidHandle;
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::GCUnregisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID) {
    CCallFrame f("GCUnregisterEvent");
    f.Entry("hEventSrc=%p, iEventID=%d", hEventSrc, iEventID);
    if (HandleChecks(f, hEventSrc) ||
        f.FailIf(HandleMapper::IsSpecialStreamBufferHandle(hEventSrc), GC_ERR_NOT_IMPLEMENTED)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        EventSourcePtrT source = HandleMapper::LookUpEventSource(hEventSrc);
        return source ? source->Unregister(iEventID) : cInvalidHandle;
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::EventGetData(EVENT_HANDLE hEvent, void* pBuffer, size_t* piSize, uint64_t iTimeout) {
    CCallFrame f("EventGetData");
    f.Entry("hEvent=%p, pBuffer=%p, piSize=%p, iTimeout=%lu", hEvent, pBuffer, static_cast<void*>(piSize),
            static_cast<unsigned long>(iTimeout));
    if (HandleChecks(f, hEvent) || f.FailIf(piSize == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithEvent(hEvent, [&](IEvent& e) -> GC_ERROR { return e.GetData(pBuffer, piSize, iTimeout); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::EventGetInfo(EVENT_HANDLE hEvent, EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                         void* pBuffer, size_t* piSize) {
    CCallFrame f("EventGetInfo");
    f.Entry("hEvent=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hEvent, iInfoCmd, static_cast<void*>(piType),
            pBuffer, static_cast<void*>(piSize));
    if (HandleChecks(f, hEvent) || f.FailIf(piSize == nullptr || piType == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithEvent(hEvent, [&](IEvent& e) -> GC_ERROR { return e.GetInfo(iInfoCmd, piType, pBuffer, piSize); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::EventFlush(EVENT_HANDLE hEvent) {
    CCallFrame f("EventFlush");
    f.Entry("hEvent=%p", hEvent);
    if (HandleChecks(f, hEvent)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR { return WithEvent(hEvent, [&](IEvent& e) -> GC_ERROR { return e.Flush(); }); });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::EventGetDataInfo(EVENT_HANDLE hEvent, const void* pInBuffer, size_t iInSize,
                                             EVENT_DATA_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pOutBuffer,
                                             size_t* piOutSize) {
    CCallFrame f("EventGetDataInfo");
    f.Entry("hEvent=%p, pInBuffer=%p, iInSize=%lu, iInfoCmd=%d, piType=%p, pOutBuffer=%p, piOutSize=%p", hEvent,
            pInBuffer, static_cast<unsigned long>(iInSize), iInfoCmd, static_cast<void*>(piType), pOutBuffer,
            static_cast<void*>(piOutSize));
    if (HandleChecks(f, hEvent) ||
        f.FailIf(piOutSize == nullptr || pInBuffer == nullptr || iInSize == 0 || piType == nullptr,
                 GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithEvent(hEvent, [&](IEvent& e) -> GC_ERROR {
            return e.GetDataInfo(pInBuffer, iInSize, iInfoCmd, piType, pOutBuffer, piOutSize);
        });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::EventKill(EVENT_HANDLE hEvent) {
    CCallFrame f("EventKill");
    f.Entry("hEvent=%p", hEvent);
    if (HandleChecks(f, hEvent)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR { return WithEvent(hEvent, [&](IEvent& e) -> GC_ERROR { return e.Kill(); }); });
    return f.Exit();
}
