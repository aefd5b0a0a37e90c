// The object behind an event handle: one consumer thread at a time waits on the event's
// wait objects (its own kill object first, then private duplicates of its sources'),
// EventKill wakes it, and destruction never blocks on a waiting thread.
#ifndef GENTLPRODUCERBASE_DEFAULTEVENT_H
#define GENTLPRODUCERBASE_DEFAULTEVENT_H

#include <GenTLProducerBase/HandleMapper.h>
#include <GenTLProducerBase/ModuleInterfaces.h>
#include <PlatformHelper/WaitObject.h>

#include <boost/thread/mutex.hpp>

#include <atomic>
#include <vector>

class CDefaultEvent : public IEvent {
public:
    CDefaultEvent();
    CDefaultEvent(const CDefaultEvent&) = delete;
    CDefaultEvent& operator=(const CDefaultEvent&) = delete;

    GC_ERROR GetData(void* pBuffer, size_t* piSize, uint64_t iTimeout) override;
    GC_ERROR Kill() override;

    // Pipe descriptors are closed only here, once no thread can be inside GetData (every
    // caller holds a counted reference).
    virtual ~CDefaultEvent();

    // Creates the kill object and duplicates each given wait object. GC_ERR_ERROR when
    // any of them cannot be created: such an event could never wake.
    virtual GC_ERROR Initialize(const WaitObject_t* waitObjects, size_t count);
    // Wakes a waiting thread with GC_ERR_ABORT, forgets the source and removes the handle.
    virtual void Destroy();
    virtual void SetGenTLModuleHandle(GenTLHandle_t hThis);
    virtual GC_ERROR GetDataFromQueue(void* pBuffer, size_t* piSize) = 0;

    GenTLHandle_t GetGenTLModuleHandle() const { return m_hThis.load(); }
    uint64_t GetNumFired() const { return m_nFired.load(); }

protected:
    void DestroyInternal();
    // After Destroy the event answers GC_ERR_NOT_INITIALIZED.
    bool IsInitialized() const { return m_initialized.load(); }

    std::atomic<bool> m_initialized;
    std::atomic<uint64_t> m_nFired;
    std::atomic<GenTLHandle_t> m_hThis;
    // Fixed from Initialize until the destructor.
    std::vector<WaitObject_t> m_waitObjects;
    boost::timed_mutex m_waitingThreadSynchronizationLock;
    boost::mutex m_killCounterLock;
    int64_t m_killCounter;
};

// Enters an initialised event in the handle table, gives it its handle and hands the
// handle to the consumer. The table's add throws when it runs out of handles.
template <class E>
GenTLHandle_t EnterEventHandle(const boost::shared_ptr<E>& event, EVENT_HANDLE* phEvent) {
    const GenTLHandle_t h = HandleMapper::AddEvent(event);
    event->SetGenTLModuleHandle(h);
    *phEvent = h;
    return h;
}

#endif
