// The consumer side of the ToF data stream: the buffers waiting to be filled, the one
// the grab thread is filling and the filled ones waiting for the framework. Its own
// mutex (the ToF mutex) guards them, so the grab thread never needs the stream lock;
// stream operations that take it hold the stream lock first.
#pragma once

#include "StreamBufferGEV.h"

#include <WaitObject.h>

#include <GenTLProducerBase/GenTL.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace ProducerHost {

class CTofBufferQueues {
public:
    // Signals outputFilled while filled buffers wait; the object stays the caller's.
    explicit CTofBufferQueues(WaitObject_t outputFilled);
    CTofBufferQueues(const CTofBufferQueues&) = delete;
    CTofBufferQueues& operator=(const CTofBufferQueues&) = delete;

    // Appends a consumer buffer to the input side, cleared of any earlier fill.
    void Queue(CStreamBufferGEV* pBuffer);
    // Grab thread: takes the oldest input buffer out of the queue for filling; null when
    // none waits. Only one buffer is filled at a time.
    CStreamBufferGEV* TakeForFilling();
    // Grab thread: the buffer taken for filling goes to the output side, filled or marked
    // incomplete by the caller.
    void CompleteFilling(CStreamBufferGEV* pBuffer);
    // Marks the taken buffer incomplete with a transport status and its text, then
    // completes it.
    void CompleteUnfilled(CStreamBufferGEV* pBuffer, uint32_t status, const std::string& message);
    // Moves every input buffer, oldest first, to the output side unfilled, after the
    // buffer being filled (if any) has been completed.
    void Flush();
    // Forgets a buffer wherever it is, waiting for its fill to end first.
    void Remove(CStreamBufferGEV* pBuffer);
    // The oldest filled buffer, without waiting; GC_ERR_NO_DATA when none.
    GC_ERROR Retrieve(CStreamBufferGEV*& pBuffer);
    // Forgets every buffer; waits for a fill in progress.
    void Clear();

    size_t InputCount() const;
    size_t OutputCount() const;
    bool IsFilling() const;

private:
    void WaitWhileFilling(std::unique_lock<std::mutex>& lock, const CStreamBufferGEV* pBuffer);
    void PushOutput(CStreamBufferGEV* pBuffer);

    WaitObject_t m_outputFilled;
    mutable std::mutex m_mutex;
    std::condition_variable m_fillEnded;
    std::deque<CStreamBufferGEV*> m_in;
    std::deque<CStreamBufferGEV*> m_out;
    CStreamBufferGEV* m_pFilling;
};

}  // namespace ProducerHost
