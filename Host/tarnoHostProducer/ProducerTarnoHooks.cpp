// Producer hooks of the ToF camera host producer.
#include "SystemTarnoHost.h"
#include "TarnoResources.h"

#include <GenTLProducerBase/DefaultSystemInfo.h>
#include <GenTLProducerBase/DefaultUrlInfo.h>
#include <GenTLProducerBase/ProducerHooks.h>

#include <cstring>

namespace {

struct ModuleDescription {
    const char* portId;
    const char* resource;
    const char* publishedName;
};

// Which description each port publishes, keyed by the port's identifier.
const ModuleDescription cDescriptions[] = {
    {"Korvel tarno System Module", "System.xml", "GenTLSystem.xml"},
    {"Korvel tarno GenTL Interface Module", "Interface.xml", "GenTLInterface.xml"},
    {"Korvel tarno GenTL Device Port", "DeviceGEV.xml", "GenTLDevice.xml"},
    {"Korvel tarno GenTL Stream Port", "DataStreamGEV.xml", "GenTLStream.xml"},
    {"Korvel tarno Device Port", "tarno_host.xml", "RemoteDevice.xml"},
};

// Replaces file with a copy of the named resource's bytes.
void XmlHelper(std::vector<uint8_t>& file, const char* filename) {
    size_t size = 0;
    const uint8_t* data = TarnoResources::LoadResourceData(filename, &size);
    file.assign(data, data + size);
}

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
    if (pFilename == nullptr) return false;
    for (const ModuleDescription& d : cDescriptions) {
        if (std::strcmp(pFilename, d.portId) != 0) continue;
        XmlHelper(fileData, d.resource);
        urlInfo.reset(new CDefaultUrlInfo(d.publishedName, startAddress, fileData.size(), 1, 1, 0, 1, 0, false,
                                          TarnoResources::GetResourceHash(d.resource)));
        return true;
    }
    return false;
}
