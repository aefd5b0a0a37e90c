#include "TarnoResources.h"

#include <GenTLProducerBase/GenTLTrace.h>

#include <string>

#include <cstring>

namespace TarnoResources {

const ResourceEntry_t* FindResource(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < resource_table_count; ++i) {
        if (std::strcmp(resource_table[i].name, name) == 0) {
            return &resource_table[i];
        }
    }
    return nullptr;
}

const uint8_t* LoadResourceData(const char* name, size_t* size) {
    if (size == nullptr) {
        return nullptr;
    }
    *size = 0;
    const ResourceEntry_t* entry = FindResource(name);
    if (entry == nullptr) {
        return nullptr;
    }
    *size = entry->size;
    return resource_data + entry->index;
}

const char* GetResourceHash(const char* name) {
    const ResourceEntry_t* entry = FindResource(name);
    return entry != nullptr ? entry->hash : "";
}

}  // namespace TarnoResources

namespace ProducerHost {

std::string HostXmlFromResources() {
    const char* const name = "tarno_host.xml";
    size_t size = 0;
    const uint8_t* data = TarnoResources::LoadResourceData(name, &size);
    if (data == nullptr || size == 0) {
        if (GenTLTraceOn(0x10, 1)) GenTLTrace("Failed to retrieve xml file %s from resources", name);
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace ProducerHost
