#include <GenTLProducerBase/InfoAnswer.h>
#include <GenTLProducerBase/GenTLTrace.h>

#include <cstring>

namespace {

const uint32_t cTraceInfo = 0x2;
const uint32_t cTraceInfoLevel = 4;  // lines at level 5 and above

// Steps shared by every answer; false when the caller must return *result.
bool Prepare(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, INFO_DATATYPE type, size_t valueSize,
             GC_ERROR* result) {
    if (piType) *piType = type;
    if (!piSize) {
        *result = GC_ERR_INVALID_PARAMETER;
        return false;
    }
    if (!pBuffer) {
        *piSize = valueSize;
        *result = GC_ERR_SUCCESS;
        return false;
    }
    // A one-byte value needs a non-empty buffer, like every other value needs its size.
    if (*piSize < valueSize) {
        *result = GC_ERR_BUFFER_TOO_SMALL;
        return false;
    }
    return true;
}

template <typename V>
GC_ERROR Copy(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, INFO_DATATYPE type, const V& value) {
    GC_ERROR result = GC_ERR_SUCCESS;
    if (!Prepare(piType, pBuffer, piSize, type, sizeof(V), &result)) return result;
    std::memcpy(pBuffer, &value, sizeof(V));
    *piSize = sizeof(V);
    return GC_ERR_SUCCESS;
}

bool TraceWanted() { return GenTLTraceOn(cTraceInfo, cTraceInfoLevel); }

const char* Name(const char* name) { return name ? name : ""; }

}  // namespace

GC_ERROR SetBool(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, bool value, const char* name) {
    const uint8_t byte = value ? 1 : 0;
    GC_ERROR r = Copy(piType, pBuffer, piSize, INFO_DATATYPE_BOOL8, byte);
    if (r == GC_ERR_SUCCESS && pBuffer && TraceWanted())
        GenTLTrace("Identifier '%s' (INFO_DATATYPE_BOOL8 type, %llu size) : %d", Name(name), 1ULL, int(byte));
    return r;
}

GC_ERROR SetInt(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, int32_t value, const char* name) {
    GC_ERROR r = Copy(piType, pBuffer, piSize, INFO_DATATYPE_INT32, value);
    if (r == GC_ERR_SUCCESS && pBuffer && TraceWanted())
        GenTLTrace("Identifier '%s' (INFO_DATATYPE_INT32 type, %llu size) : %d ", Name(name), 4ULL, int(value));
    return r;
}

GC_ERROR SetUInt(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, uint32_t value, const char* name) {
    GC_ERROR r = Copy(piType, pBuffer, piSize, INFO_DATATYPE_UINT32, value);
    if (r == GC_ERR_SUCCESS && pBuffer && TraceWanted())
        GenTLTrace("Identifier '%s' (INFO_DATATYPE_UINT32 type, %llu size) : %u ", Name(name), 4ULL, unsigned(value));
    return r;
}

GC_ERROR SetInt64(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, uint64_t value, const char* name) {
    GC_ERROR r = Copy(piType, pBuffer, piSize, INFO_DATATYPE_UINT64, value);
    if (r == GC_ERR_SUCCESS && pBuffer && TraceWanted())
        GenTLTrace("Identifier '%s' (INFO_DATATYPE_UINT64 type, %llu size) : %lu ", Name(name), 8ULL,
                   (unsigned long)value);
    return r;
}

GC_ERROR SetSIZET(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, size_t value, const char* name) {
    GC_ERROR r = Copy(piType, pBuffer, piSize, INFO_DATATYPE_SIZET, value);
    if (r == GC_ERR_SUCCESS && pBuffer && TraceWanted())
        GenTLTrace("Identifier '%s' (INFO_DATATYPE_SIZET type, %llu size) : %llu ", Name(name),
                   (unsigned long long)sizeof(size_t), (unsigned long long)value);
    return r;
}

GC_ERROR SetPointer(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const void* value, const char* name) {
    GC_ERROR r = Copy(piType, pBuffer, piSize, INFO_DATATYPE_PTR, value);
    if (r == GC_ERR_SUCCESS && pBuffer && TraceWanted())
        GenTLTrace("Identifier '%s' (INFO_DATATYPE_PTR type, %llu size) : %p ", Name(name),
                   (unsigned long long)sizeof(void*), value);
    return r;
}

GC_ERROR SetCString(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const char* value, const char* name) {
    if (!value) value = "";
    const size_t n = std::strlen(value) + 1;
    GC_ERROR result = GC_ERR_SUCCESS;
    if (!Prepare(piType, pBuffer, piSize, INFO_DATATYPE_STRING, n, &result)) return result;
    std::memcpy(pBuffer, value, n);
    *piSize = n;
    if (TraceWanted())
        GenTLTrace("Identifier '%s' (INFO_DATATYPE_STRING type, %llu size) : %s ", Name(name), (unsigned long long)n,
                   value);
    return GC_ERR_SUCCESS;
}

GC_ERROR SetString(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const std::string& value, const char* name) {
    return SetCString(piType, pBuffer, piSize, value.c_str(), name);
}

GC_ERROR SetBuffer(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const void* pSource, size_t count) {
    GC_ERROR result = GC_ERR_SUCCESS;
    if (!Prepare(piType, pBuffer, piSize, INFO_DATATYPE_BUFFER, count, &result)) return result;
    if (count) std::memcpy(pBuffer, pSource, count);
    *piSize = count;
    return GC_ERR_SUCCESS;
}

GC_ERROR NotAnswered(INFO_DATATYPE* piType, size_t* piSize) {
    if (piType) *piType = INFO_DATATYPE_UNKNOWN;
    if (piSize) *piSize = 0;
    return GC_ERR_NOT_IMPLEMENTED;
}
