#include "Processing.h"

#include <tarnoHostProducer/PayloadController.h>
#include <tarnoHostProducer/TarnoRegisters.h>

#include <GenTLProducerBase/DefaultStreamBuffer.h>

namespace ProducerHost {

Processing::Processing() : m_intrinsics(), m_fast(m_intrinsics) {}

void Processing::initialize(RegMapPtr regMap, PayloadControllerPtr payloadController) {
    m_ptrRegMap = std::move(regMap);
    m_ptrPayloadController = std::move(payloadController);
    if (!m_ptrRegMap) {
        m_intrinsics = Intrinsics();
    } else if (m_ptrPayloadController) {
        // One sensor size for the published payload and the parts delivered.
        m_intrinsics =
            readIntrinsics(*m_ptrRegMap, m_ptrPayloadController->widthGet(), m_ptrPayloadController->heightGet());
    } else {
        m_intrinsics = readIntrinsics(*m_ptrRegMap);
    }
    m_fast = DepthFrameFast(m_intrinsics);
}

bool Processing::process(const CDefaultStreamBuffer& in, CDefaultStreamBuffer& out) {
    // One consistent view of the settings for the whole frame, however the consumer changes
    // them meanwhile.
    const PayloadSettings settings = m_ptrPayloadController ? m_ptrPayloadController->snapshot() : PayloadSettings();
    return process(settings, in, out);
}

bool Processing::process(const PayloadSettings& settings, const CDefaultStreamBuffer& in, CDefaultStreamBuffer& out) {
    return m_fast.process(settings, in, out);
}

void Processing::calculatePointCloud(uint32_t width, uint32_t height, const uint16_t* range, void* out,
                                     const float invalidPoint[3]) {
    m_fast.calculatePointCloud(width, height, reinterpret_cast<const uint8_t*>(range), static_cast<uint8_t*>(out),
                               invalidPoint);
}

void Processing::calculateRangeMap(uint32_t width, uint32_t height, const uint16_t* range, void* out,
                                   uint16_t invalidValue) {
    m_fast.calculateRangeMap(width, height, reinterpret_cast<const uint8_t*>(range), static_cast<uint8_t*>(out),
                             invalidValue);
}

}  // namespace ProducerHost
