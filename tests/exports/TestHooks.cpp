#include "MockModules.h"

#include <GenTLProducerBase/ProducerHooks.h>

std::function<EnumerationInfoPtr()> TestHooks::systemInfo;
std::function<SystemPtrT(EnumerationInfoPtr)> TestHooks::createSystem;

EnumerationInfoPtr GetSystemInfo() {
    return TestHooks::systemInfo ? TestHooks::systemInfo() : EnumerationInfoPtr(new ::testing::NiceMock<MockInfo>);
}

SystemPtrT CreateSystem(EnumerationInfoPtr psSystemInfo) { return TestHooks::createSystem(psSystemInfo); }

bool GetXmlFileData(const char*, std::vector<uint8_t>&, EnumerationInfoPtr&, uint64_t) { return false; }
