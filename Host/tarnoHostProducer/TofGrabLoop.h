// The grab thread of the ToF data stream: takes each raw frame from the camera side,
// has it turned into the next waiting consumer buffer and gives the raw buffer back.
// It never takes the stream lock, so a stop may join it from any lock depth.
#pragma once

#include "TofBufferQueues.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace ProducerHost {

class CTofGrabLoop {
public:
    // The camera side: raw frames in, raw buffers back.
    class IRawSource {
    public:
        virtual ~IRawSource() = default;
        // A raw frame within timeoutMs; GC_ERR_NO_DATA when none came or when stop was
        // set meanwhile (the wait ends at once then).
        virtual GC_ERROR WaitRawFrame(CStreamBufferGEV*& pRaw, uint32_t timeoutMs, WaitObject_t stop) = 0;
        virtual GC_ERROR RequeueRawFrame(CStreamBufferGEV* pRaw) = 0;
    };
    // Turns one raw frame into a consumer buffer.
    class IFrameProcessor {
    public:
        virtual ~IFrameProcessor() = default;
        // False when the raw frame cannot be processed at all (geometry, size, completeness).
        virtual bool IsProcessable(const CStreamBufferGEV& raw) = 0;
        // True when out holds the complete result; otherwise status and message say why
        // the buffer cannot be filled.
        virtual bool Process(const CStreamBufferGEV& raw, CStreamBufferGEV& out, uint32_t* pStatus,
                             std::string* pMessage) = 0;
    };

    static constexpr uint32_t cDefaultGrabTimeout_ms = 100;

    CTofGrabLoop(IRawSource& source, IFrameProcessor& processor, CTofBufferQueues& queues,
                 uint32_t grabTimeoutMs = cDefaultGrabTimeout_ms);
    ~CTofGrabLoop();
    CTofGrabLoop(const CTofGrabLoop&) = delete;
    CTofGrabLoop& operator=(const CTofGrabLoop&) = delete;

    // The run flag is set before the thread exists, so a stop right after never misses it.
    void Start();
    // Ends the thread after its current iteration and joins it; nothing when not running.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // Frames processed into a buffer, and frames that found no buffer.
    uint64_t DeliveredCount() const { return m_delivered.load(); }
    uint64_t DroppedCount() const { return m_dropped.load(); }

    // One iteration; public for tests that drive the loop by hand.
    void RunOnce();

private:
    void Run();
    // Fills buffers from one raw frame until one is filled or none waits.
    void Deliver(const CStreamBufferGEV& raw);

    IRawSource& m_source;
    IFrameProcessor& m_processor;
    CTofBufferQueues& m_queues;
    const uint32_t m_grabTimeout;
    std::atomic<bool> m_isGrabThreadRunning;
    // Set by a stop, so the thread leaves its raw wait at once.
    WaitObject_t m_stopSignal;
    std::thread m_thread;
    std::atomic<uint64_t> m_delivered;
    std::atomic<uint64_t> m_dropped;
};

}  // namespace ProducerHost
