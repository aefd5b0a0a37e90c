// Answering one information query the GenTL way: the type is written first, a null
// buffer is a size query, a too small buffer leaves the size untouched.
#ifndef GENTLPRODUCERBASE_INFOANSWER_H
#define GENTLPRODUCERBASE_INFOANSWER_H

#include <GenTLProducerBase/GenTL.h>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace GenTL;

// Enumeration information beyond the standard, answered by GetInfoPrivate.
enum PRIVATE_INFO_CMD_LIST {
    DEVICE_PRIVATE_INFO_PRODUCT = 10,
    DEVICE_PRIVATE_INFO_MANUFACTURER = 20,
    DEVICE_PRIVATE_INFO_SERIAL_NUMBER = 30,
    DEVICE_PRIVATE_INFO_VERSION = 40,
    MODULE_PRIVATE_INFO_TL_TYPE_VALUE = 30000
};

GC_ERROR SetBool(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, bool value, const char* name);
GC_ERROR SetInt(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, int32_t value, const char* name);
GC_ERROR SetUInt(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, uint32_t value, const char* name);
GC_ERROR SetInt64(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, uint64_t value, const char* name);
GC_ERROR SetSIZET(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, size_t value, const char* name);
GC_ERROR SetPointer(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const void* value, const char* name);
GC_ERROR SetCString(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const char* value, const char* name);
GC_ERROR SetString(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const std::string& value, const char* name);
GC_ERROR SetBuffer(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const void* pSource, size_t count);

// A command the record does not answer: type 0, size 0, GC_ERR_NOT_IMPLEMENTED.
GC_ERROR NotAnswered(INFO_DATATYPE* piType, size_t* piSize);

#endif
