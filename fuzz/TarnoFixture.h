#pragma once
// The tarno camera's host register table as the ToF device builds it, over the fake camera
// of the host register tests: forwarder (built once: it parses both descriptions), and per
// input a fresh table and payload controller. The camera's memory is put back after each
// input, so every input starts from the same camera.
#include "FakeTarnoCamera.h"
#include "HostXmlDocument.h"
#include "ListedRegisters.h"

#include <tarnoHostProducer/PayloadController.h>
#include <tarnoHostProducer/RegAccessForwarder.h>
#include <tarnoHostProducer/TarnoRegisters.h>

#include <GenTLProducerBase/GenTLTrace.h>
#include <SupportLib/Trace.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fuzz {
class TarnoFixture {
public:
    static TarnoFixture& Instance() {
        static TarnoFixture fixture;
        return fixture;
    }

    host_registers::FakeTarnoCamera& Camera() { return m_camera; }
    const std::shared_ptr<ProducerHost::RegAccessForwarder>& Forwarder() const { return m_forwarder; }
    const std::string& HostXml() const { return m_hostXml; }

    // Undoes every camera write of the last input.
    void RestoreCamera() {
        for (const auto& a : m_camera.Accesses())
            if (a.write && a.size < (1u << 20))
                m_camera.SetBytes(a.address, m_pristine.GetBytes(a.address, size_t(a.size)));
        m_camera.ClearAccesses();
    }

private:
    TarnoFixture() : m_hostXml(host_registers::HostXmlText()) {
        // Refused accesses trace; millions of lines would only slow the fuzzer down.
        Util::Internal::TraceLevel = 0;
        GenTLTraceLevel = 0;
        for (host_registers::FakeTarnoCamera* c : {&m_camera, &m_pristine}) {
            c->SetU32("SensorWidth_pValue", 640);
            c->SetU32("SensorHeight_pValue", 480);
            c->SetFloat("Scan3dPrincipalPointU_pValue", 318.5f);
            c->SetFloat("Scan3dPrincipalPointV_pValue", 243.25f);
            c->SetFloat("Scan3dFocalLength_pValue", 612.5f);
            c->SetU32("WorkingRangeMax_pValue", 10000);
        }
        const std::string xml = m_hostXml;
        m_forwarder = std::make_shared<ProducerHost::RegAccessForwarder>(m_camera.Reader(), m_camera.Writer(),
                                                                         [xml] { return xml; });
        m_camera.ClearAccesses();
    }

    std::string m_hostXml;
    host_registers::FakeTarnoCamera m_camera;
    host_registers::FakeTarnoCamera m_pristine;
    std::shared_ptr<ProducerHost::RegAccessForwarder> m_forwarder;
};
}  // namespace fuzz
