#include "XmlFileHook.h"

#include <GenTLProducerBase/DefaultUrlInfo.h>

#include <cstring>

bool GetXmlFileDataFromTable(const ModuleDescription_t* descriptions, size_t count, const ResourceTable::Table_t& table,
                             const char* pFilename, std::vector<uint8_t>& fileData, EnumerationInfoPtr& urlInfo,
                             uint64_t startAddress) {
    if (pFilename == nullptr) return false;
    for (size_t i = 0; i < count; ++i) {
        const ModuleDescription_t& d = descriptions[i];
        if (std::strcmp(pFilename, d.portId) != 0) continue;
        size_t size = 0;
        const uint8_t* data = ResourceTable::LoadResourceData(table, d.resource, &size);
        fileData.assign(data, data + size);
        urlInfo.reset(new CDefaultUrlInfo(d.publishedName, startAddress, fileData.size(), 1, 1, 0, 1, 0, false,
                                          ResourceTable::GetResourceHash(table, d.resource)));
        return true;
    }
    return false;
}
