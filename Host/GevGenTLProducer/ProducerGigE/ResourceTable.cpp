#include "ResourceTable.h"

#include <cstring>

namespace ResourceTable {

const ResourceEntry_t* FindResource(const Table_t& table, const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < table.count; ++i) {
        if (std::strcmp(table.entries[i].name, name) == 0) {
            return &table.entries[i];
        }
    }
    return nullptr;
}

const uint8_t* LoadResourceData(const Table_t& table, const char* name, size_t* size) {
    if (size == nullptr) {
        return nullptr;
    }
    *size = 0;
    const ResourceEntry_t* entry = FindResource(table, name);
    if (entry == nullptr) {
        return nullptr;
    }
    *size = entry->size;
    return table.data + entry->index;
}

const char* GetResourceHash(const Table_t& table, const char* name) {
    const ResourceEntry_t* entry = FindResource(table, name);
    return entry != nullptr ? entry->hash : "";
}

}  // namespace ResourceTable
