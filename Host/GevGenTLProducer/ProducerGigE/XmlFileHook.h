// The description a producer's module port publishes: which carried file it is and
// under which name, keyed by the port's identifier. Each producer passes its own list
// and resource table.
#pragma once

#include "ResourceTable.h"

#include <GenTLProducerBase/ModuleInterfaces.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct ModuleDescription_t {
    const char* portId;
    const char* resource;
    const char* publishedName;
};

// For the port `pFilename` in `descriptions`: fileData becomes a copy of its file's bytes,
// urlInfo the published name, address, size and digest; false (nothing changed) for a
// null or unlisted identifier.
bool GetXmlFileDataFromTable(const ModuleDescription_t* descriptions, size_t count, const ResourceTable::Table_t& table,
                             const char* pFilename, std::vector<uint8_t>& fileData, EnumerationInfoPtr& urlInfo,
                             uint64_t startAddress);
