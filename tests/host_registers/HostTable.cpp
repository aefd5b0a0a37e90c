#include "HostTable.h"

#include "HostXmlDocument.h"
#include "ListedRegisters.h"

#include <GenTLProducerBase/LastError.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace host_registers {

std::pair<int32_t, std::string> LastError() {
    GC_ERROR code = 0;
    char text[1024] = {};
    size_t size = sizeof(text);
    GetLastError(&code, text, &size);
    return {code, text};
}

void ClearLastError() { SetLastError(GC_ERR_SUCCESS, "cleared by the test"); }

uint64_t HostAddress(const std::string& member) {
    for (const ListedRegister& r : kListedRegisters) {
        if (member == r.name) return r.address;
    }
    throw std::invalid_argument("no register " + member + " in the list");
}

HostTable::HostTable(const FakeTarnoCamera::Options& options, bool withController) : camera(options) {
    camera.SetU32("SensorWidth_pValue", 640);
    camera.SetU32("SensorHeight_pValue", 480);
    camera.SetFloat("Scan3dPrincipalPointU_pValue", 318.5f);
    camera.SetFloat("Scan3dPrincipalPointV_pValue", 243.25f);
    camera.SetFloat("Scan3dFocalLength_pValue", 612.5f);
    camera.SetU32("WorkingRangeMax_pValue", 10000);
    const std::string hostXml = HostXmlText();
    forwarder = std::make_shared<ProducerHost::RegAccessForwarder>(camera.Reader(), camera.Writer(),
                                                                   [hostXml] { return hostXml; });
    table = std::make_shared<ProducerHost::TarnoRegisters>(forwarder);
    if (withController) controller = std::make_shared<ProducerHost::PayloadController>(table);
}

bool HostTable::Write(const std::string& member, uint32_t value) {
    return table->write(HostAddress(member), &value, sizeof(value));
}

bool HostTable::WriteFloat(const std::string& member, float value) {
    return table->write(HostAddress(member), &value, sizeof(value));
}

bool HostTable::TryRead(const std::string& member, void* data, size_t size) {
    return table->read(HostAddress(member), data, size);
}

uint32_t HostTable::ReadU32(const std::string& member) {
    uint32_t value = 0;
    EXPECT_TRUE(TryRead(member, &value, sizeof(value))) << "read of " << member << ": " << LastError().second;
    return value;
}

float HostTable::ReadFloat(const std::string& member) {
    float value = 0;
    EXPECT_TRUE(TryRead(member, &value, sizeof(value))) << "read of " << member << ": " << LastError().second;
    return value;
}

}  // namespace host_registers
