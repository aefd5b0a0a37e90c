// The producer hooks of the fake producer.
#include "FakeProducer.h"

#include <GenTLProducerBase/DefaultUrlInfo.h>
#include <GenTLProducerBase/ProducerHooks.h>

EnumerationInfoPtr GetSystemInfo() { return fake::MakeSystemInfo(); }

SystemPtrT CreateSystem(EnumerationInfoPtr psSystemInfo) { return SystemPtrT(new fake::CFakeSystem(psSystemInfo)); }

bool GetXmlFileData(const char* pFilename, std::vector<uint8_t>& fileData, EnumerationInfoPtr& urlInfo,
                    uint64_t startAddress) {
    const std::string xml = fake::XmlFor(pFilename ? pFilename : "");
    if (xml.empty()) return false;
    fileData.assign(xml.begin(), xml.end());
    const std::string fileName = std::string(pFilename) + ".xml";
    urlInfo.reset(new CDefaultUrlInfo(fileName.c_str(), startAddress, fileData.size(), 1, 1, 1, 0, 0, true,
                                      "da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    return true;
}
