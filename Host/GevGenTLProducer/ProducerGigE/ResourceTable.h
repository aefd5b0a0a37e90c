// Lookup in a table of carried files: one constant byte array with the files back to
// back, each followed by one NUL byte, and per file its name, offset, size and digest.
// Each producer's table is generated from its files when the library is built.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ResourceTable {

// One carried file.
struct ResourceEntry_t {
    const char* name;  // resource name, e.g. "System.xml"
    int index;         // offset of the file's first byte in the data
    size_t size;       // length in bytes, terminating NUL not counted
    const char* hash;  // SHA-1 of the size bytes as 40 lower-case hex digits
};

// A whole table: the files' bytes and the entries in table order.
struct Table_t {
    const uint8_t* data;
    const ResourceEntry_t* entries;
    size_t count;
};

// The entry named exactly `name`, or null (also for a null name).
const ResourceEntry_t* FindResource(const Table_t& table, const char* name);

// Start of the named file inside the data with its size in *size; null with *size = 0
// for an unknown name. A null size pointer gives null and changes nothing.
const uint8_t* LoadResourceData(const Table_t& table, const char* name, size_t* size);

// SHA-1 text of the named file; an empty text (never null) for an unknown name.
const char* GetResourceHash(const Table_t& table, const char* name);

}  // namespace ResourceTable
