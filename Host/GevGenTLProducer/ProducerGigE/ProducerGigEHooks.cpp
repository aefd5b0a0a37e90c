// Producer hooks of the generic GigE Vision producer.
#include "GigEResources.h"
#include "SystemGEV.h"
#include "XmlFileHook.h"

#include <GenTLProducerBase/DefaultSystemInfo.h>
#include <GenTLProducerBase/ProducerHooks.h>

#include <iterator>

namespace {

// Which description each module port publishes, keyed by the port's identifier.
const ModuleDescription_t cDescriptions[] = {
    {"Korvel GEV GenTL System Module", "System.xml", "GenTLSystem.xml"},
    {"Korvel GEV GenTL Interface Module", "Interface.xml", "GenTLInterface.xml"},
    {"Korvel GEV GenTL Device Port", "DeviceGEV.xml", "GenTLDevice.xml"},
    {"Korvel GEV GenTL Stream Port", "DataStreamGEV.xml", "GenTLStream.xml"},
};

}  // namespace

EnumerationInfoPtr GetSystemInfo() {
    return EnumerationInfoPtr(new CDefaultSystemInfo("GenTLProducerGigESystem", "Korvel", "GEV GenTL Producer",
                                                     "1.0.0.0", "GEV", 0, "Korvel GEV GenTL Producer"));
}

SystemPtrT CreateSystem(EnumerationInfoPtr psSystemInfo) { return SystemPtrT(new CSystemGEV(psSystemInfo)); }

bool GetXmlFileData(const char* pFilename, std::vector<uint8_t>& fileData, EnumerationInfoPtr& urlInfo,
                    uint64_t startAddress) {
    return GetXmlFileDataFromTable(cDescriptions, std::size(cDescriptions), GigEResources::table, pFilename, fileData,
                                   urlInfo, startAddress);
}
