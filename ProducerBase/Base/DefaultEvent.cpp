#include <GenTLProducerBase/DefaultEvent.h>
#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/HandleMapper.h>

#include "MonotonicClock.h"

#include <boost/chrono.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/lock_types.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <time.h>

namespace {

const uint64_t cInfinite = 0xFFFFFFFFull;
// A destroyed event keeps its kill object set for good.
const int64_t cKillForever = 0x3FFFFFFFFFFFFFFFll;

// Longest pause before a source that reported no data while set is asked again.
const uint64_t cMaxRecheckMs = 32;

using PlatformHelper::MonotonicMs;
using PlatformHelper::PollTimeoutMs;

}  // namespace

CDefaultEvent::CDefaultEvent() : m_initialized(false), m_nFired(0), m_hThis(nullptr), m_killCounter(0) {}

CDefaultEvent::~CDefaultEvent() {
    for (WaitObject_t w : m_waitObjects)
        if (w) CloseWaitObject(w);
    m_waitObjects.clear();
}

GC_ERROR CDefaultEvent::Initialize(const WaitObject_t* waitObjects, size_t count) {
    if (waitObjects && count) {
        std::vector<WaitObject_t> objects;
        objects.reserve(count + 1);
        bool ok = true;
        WaitObject_t kill = CreateWaitObject(0);
        objects.push_back(kill);
        ok = kill != nullptr;
        for (size_t i = 0; ok && i < count; ++i) {
            WaitObject_t dup = waitObjects[i] ? DuplicateWaitObject(waitObjects[i]) : nullptr;
            objects.push_back(dup);
            ok = dup != nullptr;
        }
        if (!ok) {
            for (WaitObject_t w : objects)
                if (w) CloseWaitObject(w);
            return GC_ERR_ERROR;
        }
        for (WaitObject_t w : m_waitObjects)
            if (w) CloseWaitObject(w);
        m_waitObjects.swap(objects);
        boost::lock_guard<boost::mutex> kl(m_killCounterLock);
        m_killCounter = 0;
    }
    m_initialized = true;
    return GC_ERR_SUCCESS;
}

void CDefaultEvent::SetGenTLModuleHandle(GenTLHandle_t hThis) { m_hThis = hThis; }

GC_ERROR CDefaultEvent::GetData(void* pBuffer, size_t* piSize, uint64_t iTimeout) {
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (m_waitObjects.size() < 2) return GC_ERR_ERROR;
    const uint64_t timeout = iTimeout < cInfinite ? iTimeout : cInfinite;
    const bool infinite = iTimeout >= cInfinite;

    // One waiting thread per event; others wait for admission within their own timeout.
    boost::unique_lock<boost::timed_mutex> admission(m_waitingThreadSynchronizationLock, boost::try_to_lock);
    if (!admission.owns_lock()) {
        if (infinite)
            admission.lock();
        else if (!admission.try_lock_for(boost::chrono::milliseconds(timeout)))
            return GC_ERR_TIMEOUT;
    }

    std::vector<pollfd> fds(m_waitObjects.size());
    for (size_t i = 0; i < fds.size(); ++i) {
        fds[i].fd = m_waitObjects[i] ? m_waitObjects[i]->m_fd[0] : -1;
        fds[i].events = POLLIN;
        fds[i].revents = 0;
    }
    // A source that answers "no data" while its object stays set would wake the poll at
    // once for ever. Such sources are left out of the poll for a while (the kill object
    // and the other sources are still watched) and asked again after it; the pause
    // doubles up to cMaxRecheckMs, so a stuck source costs a few wake-ups a second.
    uint64_t recheckMs = 0;
    uint64_t recheckAt = 0;
    bool sourcesSetAside = false;
    // The deadline starts after admission: the data wait gets the full timeout.
    const uint64_t deadline = MonotonicMs() + timeout;
    for (;;) {
        uint64_t wakeAt = infinite ? UINT64_MAX : deadline;
        if (sourcesSetAside) wakeAt = std::min(wakeAt, recheckAt);
        const int pollTimeout = wakeAt == UINT64_MAX ? -1 : PollTimeoutMs(wakeAt, MonotonicMs());
        for (auto& f : fds) f.revents = 0;
        const int rc = ::poll(fds.data(), fds.size(), pollTimeout);
        if (rc < 0 && errno != EINTR) {
            if (GenTLTraceOn(0x200, 1))
                GenTLTrace(
                    "Error: CDefaultEvent::GetData failed, WaitExWaitMultipleObjectsWithTimeout returns %d"
                    ". Only 0 or Timeout expected\n",
                    -1);
            return GC_ERR_ERROR;
        }
        const uint64_t now = MonotonicMs();
        if (sourcesSetAside && now >= recheckAt) {
            for (size_t i = 1; i < fds.size(); ++i) fds[i].fd = m_waitObjects[i] ? m_waitObjects[i]->m_fd[0] : -1;
            sourcesSetAside = false;
        }
        size_t index = fds.size();
        if (rc > 0)
            for (size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents) {
                    index = i;
                    break;
                }
        if (index == fds.size()) {
            // A time-out, EINTR or a slice of a long wait: only the deadline ends the wait.
            if (!infinite && now >= deadline) return GC_ERR_TIMEOUT;
            continue;
        }
        if (index == 0) {
            // A kill always wins over pending data; each kill aborts exactly one wait.
            boost::lock_guard<boost::mutex> kl(m_killCounterLock);
            if (m_killCounter > 0) {
                if (--m_killCounter == 0) ResetWaitObject(m_waitObjects[0]);
                return GC_ERR_ABORT;
            }
            ResetWaitObject(m_waitObjects[0]);
            continue;
        }
        const GC_ERROR r = GetDataFromQueue(pBuffer, piSize);
        if (r == GC_ERR_SUCCESS) {
            // Size queries deliver nothing and are not counted.
            if (pBuffer) ++m_nFired;
            return r;
        }
        // The signal was taken by someone else (a flush, another delivery): wait again
        // for the time left, without the sources that just reported.
        if (r == GC_ERR_NO_DATA || r == GC_ERR_NOT_AVAILABLE) {
            if (!infinite && MonotonicMs() >= deadline) return GC_ERR_TIMEOUT;
            for (size_t i = 1; i < fds.size(); ++i)
                if (fds[i].revents) fds[i].fd = -1;
            recheckMs = recheckMs == 0 ? 1 : std::min(recheckMs * 2, cMaxRecheckMs);
            recheckAt = MonotonicMs() + recheckMs;
            sourcesSetAside = true;
            continue;
        }
        return r;
    }
}

GC_ERROR CDefaultEvent::Kill() {
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (m_waitObjects.empty()) return GC_ERR_NOT_IMPLEMENTED;
    boost::lock_guard<boost::mutex> kl(m_killCounterLock);
    if (m_killCounter < cKillForever) ++m_killCounter;
    SignalWaitObject(m_waitObjects[0]);
    return GC_ERR_SUCCESS;
}

void CDefaultEvent::Destroy() { DestroyInternal(); }

void CDefaultEvent::DestroyInternal() {
    const bool wasInitialized = m_initialized.exchange(false);
    if (!m_waitObjects.empty()) {
        // Never wait for a thread inside GetData here: the caller may hold a module lock
        // that the waiter needs. The kill stays set for good, so the waiter leaves with
        // GC_ERR_ABORT; the descriptors stay open until the destructor.
        boost::lock_guard<boost::mutex> kl(m_killCounterLock);
        m_killCounter = cKillForever;
        SignalWaitObject(m_waitObjects[0]);
    }
    if (wasInitialized && GenTLTraceOn(0x200, 1)) {
        boost::unique_lock<boost::timed_mutex> probe(m_waitingThreadSynchronizationLock, boost::try_to_lock);
        if (!probe.owns_lock()) GenTLTrace("Event object in use by a thread is being deleted.");
    }
    m_nFired = 0;
    GenTLHandle_t h = m_hThis.exchange(nullptr);
    if (h) HandleMapper::RemoveEvent(h);
}
