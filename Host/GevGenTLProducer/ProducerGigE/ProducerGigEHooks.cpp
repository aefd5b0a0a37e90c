// Producer hooks of the generic GigE Vision producer.
#include "GigEResources.h"
#include "SystemGEV.h"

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

// Which description each module port publishes, keyed by the port's identifier.
const ModuleDescription cDescriptions[] = {
    {"Korvel GEV GenTL System Module", "System.xml", "GenTLSystem.xml"},
    {"Korvel GEV GenTL Interface Module", "Interface.xml", "GenTLInterface.xml"},
    {"Korvel GEV GenTL Device Port", "DeviceGEV.xml", "GenTLDevice.xml"},
    {"Korvel GEV GenTL Stream Port", "DataStreamGEV.xml", "GenTLStream.xml"},
};

// Replaces file with a copy of the named resource's bytes.
void XmlHelper(std::vector<uint8_t>& file, const char* filename) {
    size_t size = 0;
    const uint8_t* data = GigEResources::LoadResourceData(filename, &size);
    file.assign(data, data + size);
}

}  // namespace

EnumerationInfoPtr GetSystemInfo() {
    return EnumerationInfoPtr(new CDefaultSystemInfo("GenTLProducerGigESystem", "Korvel", "GEV GenTL Producer",
                                                     "1.0.0.0", "GEV", 0, "Korvel GEV GenTL Producer"));
}

SystemPtrT CreateSystem(EnumerationInfoPtr psSystemInfo) { return SystemPtrT(new CSystemGEV(psSystemInfo)); }

bool GetXmlFileData(const char* pFilename, std::vector<uint8_t>& fileData, EnumerationInfoPtr& urlInfo,
                    uint64_t startAddress) {
    if (pFilename == nullptr) return false;
    for (const ModuleDescription& d : cDescriptions) {
        if (std::strcmp(pFilename, d.portId) != 0) continue;
        XmlHelper(fileData, d.resource);
        urlInfo.reset(new CDefaultUrlInfo(d.publishedName, startAddress, fileData.size(), 1, 1, 0, 1, 0, false,
                                          GigEResources::GetResourceHash(d.resource)));
        return true;
    }
    return false;
}
