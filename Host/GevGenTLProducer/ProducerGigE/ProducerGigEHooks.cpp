// Producer hooks of the generic GigE Vision producer.
#include <GenTLProducerBase/DefaultSystemInfo.h>
#include <GenTLProducerBase/ProducerHooks.h>

#include <stdexcept>

EnumerationInfoPtr GetSystemInfo() {
    return EnumerationInfoPtr(new CDefaultSystemInfo("GenTLProducerGigESystem", "Korvel", "GEV GenTL Producer",
                                                     "1.0.0.0", "GEV", 0, "Korvel GEV GenTL Producer"));
}

SystemPtrT CreateSystem(EnumerationInfoPtr /*psSystemInfo*/) {
    // The GigE system module is not part of this build yet.
    throw std::runtime_error("The GigE system module is not available in this build.");
}

bool GetXmlFileData(const char* /*pFilename*/, std::vector<uint8_t>& /*fileData*/, EnumerationInfoPtr& /*urlInfo*/,
                    uint64_t /*startAddress*/) {
    return false;
}
