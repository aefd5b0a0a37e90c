#include "TarnoResources.h"

#include <GenTLProducerBase/GenTLTrace.h>

#include <string>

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
