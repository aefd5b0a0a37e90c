// The producer hooks a module test links against: no system and no module descriptions.
#include <GenTLProducerBase/ProducerHooks.h>

EnumerationInfoPtr GetSystemInfo() { return EnumerationInfoPtr(); }
SystemPtrT CreateSystem(EnumerationInfoPtr) { return SystemPtrT(); }
bool GetXmlFileData(const char*, std::vector<uint8_t>&, EnumerationInfoPtr&, uint64_t) { return false; }
