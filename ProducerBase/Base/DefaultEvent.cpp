#include <GenTLProducerBase/DefaultEvent.h>
#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/HandleMapper.h>

#include "MonotonicClock.h"

#include <boost/chrono.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/lock_types.hpp>

#include <cerrno>
#include <poll.h>
#include <time.h>

namespace {

const uint64_t cInfinite = 0xFFFFFFFFull;
// A destroyed event keeps its kill object set for good.
const int64_t cKillForever = 0x3FFFFFFFFFFFFFFFll;

using PlatformHelper::MonotonicMs;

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
    // The deadline starts after admission: the data wait gets the full timeout.
    const uint64_t deadline = MonotonicMs() + timeout;
    for (;;) {
        int pollTimeout = -1;
        if (!infinite) {
            const uint64_t now = MonotonicMs();
            const uint64_t left = deadline > now ? deadline - now : 0;
            pollTimeout = left > 0x7FFFFFFFull ? 0x7FFFFFFF : int(left);
        }
        for (auto& f : fds) f.revents = 0;
        const int rc = ::poll(fds.data(), fds.size(), pollTimeout);
        if (rc == 0) return GC_ERR_TIMEOUT;
        if (rc < 0) {
            if (errno == EINTR) {
                if (!infinite && MonotonicMs() >= deadline) return GC_ERR_TIMEOUT;
                continue;
            }
            if (GenTLTraceOn(0x200, 1))
                GenTLTrace(
                    "Error: CDefaultEvent::GetData failed, WaitExWaitMultipleObjectsWithTimeout returns %d"
                    ". Only 0 or Timeout expected\n",
                    -1);
            return GC_ERR_ERROR;
        }
        size_t index = fds.size();
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents) {
                index = i;
                break;
            }
        if (index == fds.size()) {
            if (!infinite && MonotonicMs() >= deadline) return GC_ERR_TIMEOUT;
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
        // for the time left.
        if (r == GC_ERR_NO_DATA || r == GC_ERR_NOT_AVAILABLE) {
            if (!infinite && MonotonicMs() >= deadline) return GC_ERR_TIMEOUT;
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
