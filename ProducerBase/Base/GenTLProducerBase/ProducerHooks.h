// Hooks through which each producer library plugs in its own system module and
// module descriptions. Each deliverable defines them once; they are bound at link time.
#ifndef GENTLPRODUCERBASE_PRODUCERHOOKS_H
#define GENTLPRODUCERBASE_PRODUCERHOOKS_H

#include <GenTLProducerBase/ModuleInterfaces.h>

#include <cstdint>
#include <vector>

// A new system information record; throws on failure.
EnumerationInfoPtr GetSystemInfo();

// A new, not yet initialised system module built on the given record; throws on failure.
SystemPtrT CreateSystem(EnumerationInfoPtr psSystemInfo);

// The module description for a port identifier, to be mapped at startAddress. False when
// the identifier names no description.
bool GetXmlFileData(const char* pFilename, std::vector<uint8_t>& fileData, EnumerationInfoPtr& urlInfo,
                    uint64_t startAddress);

#endif
