// Producer hook for modules used without a producer library: no module descriptions.
#include <GenTLProducerBase/ProducerHooks.h>

bool GetXmlFileData(const char* /*pFilename*/, std::vector<uint8_t>& /*fileData*/, EnumerationInfoPtr& /*urlInfo*/,
                    uint64_t /*startAddress*/) {
    return false;
}
