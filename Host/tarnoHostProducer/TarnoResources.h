// The description files that ProducerTarno carries: the four module descriptions it
// shares with the GigE producer and the host description of the ToF camera, as a table
// over one constant byte array generated from the files when the library is built.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TarnoResources {

// One carried file.
struct ResourceEntry_t {
    const char* name;  // resource name, e.g. "tarno_host.xml"
    int index;         // offset of the file's first byte in resource_data
    size_t size;       // length in bytes, terminating NUL not counted
    const char* hash;  // SHA-1 of the size bytes as 40 lower-case hex digits
};

// The files back to back in table order, each followed by one NUL byte.
extern const uint8_t resource_data[];
extern const size_t resource_data_size;

// "DeviceGEV.xml", "DataStreamGEV.xml", "System.xml", "Interface.xml", "tarno_host.xml".
extern const ResourceEntry_t resource_table[];
extern const size_t resource_table_count;

// The entry named exactly `name`, or null (also for a null name).
const ResourceEntry_t* FindResource(const char* name);

// Start of the named file inside resource_data with its size in *size; null with
// *size = 0 for an unknown name. A null size pointer gives null and changes nothing.
const uint8_t* LoadResourceData(const char* name, size_t* size);

// SHA-1 text of the named file; an empty text (never null) for an unknown name.
const char* GetResourceHash(const char* name);

}  // namespace TarnoResources
