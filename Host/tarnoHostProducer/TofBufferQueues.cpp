#include "TofBufferQueues.h"

#include <algorithm>

namespace ProducerHost {

CTofBufferQueues::CTofBufferQueues(WaitObject_t outputFilled) : m_outputFilled(outputFilled), m_pFilling(nullptr) {}

void CTofBufferQueues::Queue(CStreamBufferGEV* pBuffer) {
    if (pBuffer == nullptr) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A buffer delivered before must not report its old fill.
    pBuffer->ResetData();
    m_in.push_back(pBuffer);
}

CStreamBufferGEV* CTofBufferQueues::TakeForFilling() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pFilling != nullptr || m_in.empty()) return nullptr;
    m_pFilling = m_in.front();
    m_in.pop_front();
    return m_pFilling;
}

void CTofBufferQueues::PushOutput(CStreamBufferGEV* pBuffer) {
    m_out.push_back(pBuffer);
    if (!WaitObjectIsSignalled(m_outputFilled)) SignalWaitObject(m_outputFilled);
}

void CTofBufferQueues::CompleteFilling(CStreamBufferGEV* pBuffer) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (pBuffer == nullptr || pBuffer != m_pFilling) return;
        m_pFilling = nullptr;
        PushOutput(pBuffer);
    }
    m_fillEnded.notify_all();
}

void CTofBufferQueues::CompleteUnfilled(CStreamBufferGEV* pBuffer, uint32_t status, const std::string& message) {
    if (pBuffer == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (pBuffer != m_pFilling) return;
        pBuffer->ResetData();
        pBuffer->m_bIncomplete = true;
        pBuffer->m_nSizeFilled = 0;
        pBuffer->m_nDataSize = 0;
        pBuffer->m_nXApiErrorCode = status;
        pBuffer->m_szXApiErrorMsg = message;
    }
    CompleteFilling(pBuffer);
}

void CTofBufferQueues::WaitWhileFilling(std::unique_lock<std::mutex>& lock, const CStreamBufferGEV* pBuffer) {
    m_fillEnded.wait(lock, [&] { return m_pFilling == nullptr || (pBuffer != nullptr && m_pFilling != pBuffer); });
}

void CTofBufferQueues::Flush() {
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitWhileFilling(lock, nullptr);
    while (!m_in.empty()) {
        PushOutput(m_in.front());
        m_in.pop_front();
    }
}

void CTofBufferQueues::Remove(CStreamBufferGEV* pBuffer) {
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitWhileFilling(lock, pBuffer);
    auto in = std::find(m_in.begin(), m_in.end(), pBuffer);
    if (in != m_in.end()) {
        m_in.erase(in);
        return;
    }
    auto out = std::find(m_out.begin(), m_out.end(), pBuffer);
    if (out != m_out.end()) {
        m_out.erase(out);
        if (m_out.empty()) ResetWaitObject(m_outputFilled);
    }
}

GC_ERROR CTofBufferQueues::Retrieve(CStreamBufferGEV*& pBuffer) {
    pBuffer = nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!WaitObjectIsSignalled(m_outputFilled)) return GC_ERR_NO_DATA;
    if (m_out.empty()) {
        ResetWaitObject(m_outputFilled);
        return GC_ERR_NO_DATA;
    }
    pBuffer = m_out.front();
    m_out.pop_front();
    if (m_out.empty()) ResetWaitObject(m_outputFilled);
    return GC_ERR_SUCCESS;
}

void CTofBufferQueues::Clear() {
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitWhileFilling(lock, nullptr);
    m_in.clear();
    m_out.clear();
    ResetWaitObject(m_outputFilled);
}

size_t CTofBufferQueues::InputCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_in.size();
}

size_t CTofBufferQueues::OutputCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_out.size();
}

bool CTofBufferQueues::IsFilling() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pFilling != nullptr;
}

}  // namespace ProducerHost
