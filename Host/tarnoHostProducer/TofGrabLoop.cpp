#include "TofGrabLoop.h"

#include <GenTLProducerBase/GenTLTrace.h>

#include <chrono>
#include <exception>
#include <stdexcept>

namespace ProducerHost {

namespace {
const uint32_t cTraceGrab = 0x80;
const uint32_t cTraceEntry = 0x400;
// After an exception the loop pauses briefly, so a fault that repeats cannot spin.
const auto cPauseAfterException = std::chrono::milliseconds(10);
}  // namespace

CTofGrabLoop::CTofGrabLoop(IRawSource& source, IFrameProcessor& processor, CTofBufferQueues& queues,
                           uint32_t grabTimeoutMs)
    : m_source(source),
      m_processor(processor),
      m_queues(queues),
      m_grabTimeout(grabTimeoutMs),
      m_isGrabThreadRunning(false),
      m_stopSignal(CreateWaitObject(0)),
      m_delivered(0),
      m_dropped(0) {}

CTofGrabLoop::~CTofGrabLoop() {
    Stop();
    if (m_stopSignal) CloseWaitObject(m_stopSignal);
}

void CTofGrabLoop::Start() {
    if (m_thread.joinable()) return;
    if (!m_stopSignal) throw std::runtime_error("The grab thread has no stop signal.");
    ResetWaitObject(m_stopSignal);
    m_isGrabThreadRunning = true;
    try {
        m_thread = std::thread(&CTofGrabLoop::Run, this);
    } catch (...) {
        m_isGrabThreadRunning = false;
        throw;
    }
}

void CTofGrabLoop::Stop() {
    m_isGrabThreadRunning = false;
    if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id()) return;
    SignalWaitObject(m_stopSignal);
    m_thread.join();
}

void CTofGrabLoop::Run() {
    if (GenTLTraceOn(cTraceEntry, 3)) GenTLTrace("--> Entry to %s", "grabLoop");
    while (m_isGrabThreadRunning) {
        try {
            RunOnce();
        } catch (const std::exception& e) {
            if (GenTLTraceOn(cTraceGrab, 1)) GenTLTrace("grab loop: Exception occurred: %s", e.what());
            std::this_thread::sleep_for(cPauseAfterException);
        } catch (...) {
            if (GenTLTraceOn(cTraceGrab, 1)) GenTLTrace("grab loop: Exception occurred");
            std::this_thread::sleep_for(cPauseAfterException);
        }
    }
    if (GenTLTraceOn(cTraceEntry, 4)) GenTLTrace("<-- Exit from %s", "grabLoop");
}

void CTofGrabLoop::Deliver(const CStreamBufferGEV& raw) {
    for (;;) {
        CStreamBufferGEV* out = m_queues.TakeForFilling();
        if (out == nullptr) {
            if (GenTLTraceOn(cTraceGrab, 3)) GenTLTrace("grab loop: Buffer grabbed but no user input buffer available");
            ++m_dropped;
            return;
        }
        uint32_t status = 0;
        std::string message;
        bool filled = false;
        try {
            filled = m_processor.Process(raw, *out, &status, &message);
        } catch (...) {
            // The buffer must not stay taken: it goes out marked, then the fault is traced.
            m_queues.CompleteUnfilled(out, status, message.empty() ? "Processing failed" : message);
            throw;
        }
        if (filled) {
            m_queues.CompleteFilling(out);
            ++m_delivered;
            return;
        }
        // A buffer that cannot take this frame cannot take any: it goes to the consumer
        // marked incomplete, and the frame goes on to the next buffer.
        if (GenTLTraceOn(cTraceGrab, 1)) GenTLTrace("grab loop: Buffer not filled: %s", message.c_str());
        m_queues.CompleteUnfilled(out, status, message);
    }
}

void CTofGrabLoop::RunOnce() {
    CStreamBufferGEV* raw = nullptr;
    const GC_ERROR rc = m_source.WaitRawFrame(raw, m_grabTimeout, m_stopSignal);
    if (!m_isGrabThreadRunning && raw == nullptr) return;
    struct Requeue {
        CTofGrabLoop& loop;
        CStreamBufferGEV* raw;
        ~Requeue() {
            if (raw == nullptr) return;
            const GC_ERROR rc = loop.m_source.RequeueRawFrame(raw);
            if (rc != GC_ERR_SUCCESS && GenTLTraceOn(cTraceGrab, 1))
                GenTLTrace("grab loop: Queue buffer failed: %d", int(rc));
        }
    } requeue{*this, raw};
    if (rc == GC_ERR_SUCCESS && raw != nullptr && !raw->m_bIncomplete) {
        if (m_processor.IsProcessable(*raw)) Deliver(*raw);
        return;
    }
    if (rc != GC_ERR_NO_DATA && GenTLTraceOn(cTraceGrab, 1))
        GenTLTrace("grab loop: Failed to grab buffer: %d", rc == GC_ERR_SUCCESS ? 0 : int(rc));
    if (raw != nullptr && GenTLTraceOn(cTraceGrab, 1)) GenTLTrace("grab loop: Skipped incompletely grabbed buffer.");
}

}  // namespace ProducerHost
