// Producer hooks of the ToF camera host producer.
#include "SystemTarnoHost.h"
#include "TarnoResources.h"

#include <GenTLProducerBase/DefaultSystemInfo.h>
#include <GenTLProducerBase/ProducerHooks.h>
#include <XmlFileHook.h>

#include <iterator>

namespace {

// Which description each port publishes, keyed by the port's identifier.
const ModuleDescription_t cDescriptions[] = {
    {"Korvel tarno System Module", "System.xml", "GenTLSystem.xml"},
    {"Korvel tarno GenTL Interface Module", "Interface.xml", "GenTLInterface.xml"},
    {"Korvel tarno GenTL Device Port", "DeviceGEV.xml", "GenTLDevice.xml"},
    {"Korvel tarno GenTL Stream Port", "DataStreamGEV.xml", "GenTLStream.xml"},
    {"Korvel tarno Device Port", "tarno_host.xml", "RemoteDevice.xml"},
};

}  // namespace

EnumerationInfoPtr GetSystemInfo() {
    return EnumerationInfoPtr(new CDefaultSystemInfo("GenTLProducerTarnoSystem", "Korvel",
                                                     "GenTL Producer for Korvel tarno-7 cameras", "1.0.0.0", "GEV", 0,
                                                     "tarno"));
}

SystemPtrT CreateSystem(EnumerationInfoPtr psSystemInfo) {
    return SystemPtrT(new ProducerHost::CSystemTarnoHost(psSystemInfo));
}

bool GetXmlFileData(const char* pFilename, std::vector<uint8_t>& fileData, EnumerationInfoPtr& urlInfo,
                    uint64_t startAddress) {
    return GetXmlFileDataFromTable(cDescriptions, std::size(cDescriptions), TarnoResources::table, pFilename, fileData,
                                   urlInfo, startAddress);
}
