#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/LastError.h>

#include <cstring>
#include <string>

namespace {

struct ThreadSpecificErrorData {
    std::string lastErrorMessage;
    bool messageProvided = false;
    GC_ERROR lastError = GC_ERR_SUCCESS;
};

// Plain thread_local storage: its destructor is registered with the C runtime, which keeps
// the library mapped until every thread that used it has ended, so a consumer that unloads
// us while other threads live cannot crash at their exit.
struct ThreadRecord {
    bool present = false;
    uint64_t stores = 0;
    ThreadSpecificErrorData data;
};
thread_local ThreadRecord t_record;

}  // namespace

GC_ERROR SetLastError(GC_ERROR nRetCode, const char* message) {
    ThreadRecord& r = t_record;
    if (nRetCode == cLastErrorAlreadySet) {
        if (!r.present) {
            return cLastErrorAlreadySet;
        }
        return r.data.lastError == GC_ERR_SUCCESS ? GC_ERR_ERROR : r.data.lastError;
    }
    try {
        r.data.messageProvided = message != nullptr;
        r.data.lastErrorMessage = message != nullptr ? message : "";
    } catch (...) {
        // Out of memory for the text: keep the code, report its standard text.
        r.data.messageProvided = false;
        r.data.lastErrorMessage.clear();
    }
    r.data.lastError = nRetCode;
    r.present = true;
    ++r.stores;
    return nRetCode;
}

GC_ERROR SetLastError(GC_ERROR nRetCode) { return SetLastError(nRetCode, nullptr); }

uint64_t LastErrorStoreCount() { return t_record.stores; }

void DeleteLastErrorData() {
    ThreadRecord& r = t_record;
    r.present = false;
    r.data = ThreadSpecificErrorData();
}

const char* ErrorCodeToString(GC_ERROR nRetCode) {
    if (nRetCode == GC_ERR_SUCCESS) return "No Error";
    if (nRetCode < -9999) return "Implementation specific error occurred";
    if (nRetCode > 0) return "Invalid error code";
    switch (nRetCode) {
        case GC_ERR_ERROR:
            return "Unspecified runtime error";
        case GC_ERR_NOT_INITIALIZED:
            return "Module not initialized";
        case GC_ERR_NOT_IMPLEMENTED:
            return "Requested operation is not implemented";
        case GC_ERR_RESOURCE_IN_USE:
            return "Requested resource is already in use";
        case GC_ERR_ACCESS_DENIED:
            return "Requested operation is not allowed";
        case GC_ERR_INVALID_HANDLE:
            return "Given handle does not support the operation";
        case GC_ERR_INVALID_ID:
            return "ID could not be connected to a resource";
        case GC_ERR_NO_DATA:
            return "The function has no data to work on";
        case GC_ERR_INVALID_PARAMETER:
            return "One of the parameter given was not valid or out of range";
        case GC_ERR_IO:
            return "Communication error has occurred";
        case GC_ERR_TIMEOUT:
            return "An operation's timeout time expired before it could be completed";
        case GC_ERR_ABORT:
            return "An operation has been aborted before it could be completed";
        case GC_ERR_INVALID_BUFFER:
            return "No Buffer announced or one or more buffers with invalid buffer size";
        case GC_ERR_NOT_AVAILABLE:
            return "Resource or information is not available at a given time in a current state";
        case GC_ERR_INVALID_ADDRESS:
            return "A given address is out of range or invalid for internal reasons";
        default:
            return "Unknown error";
    }
}

GC_ERROR GetLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize) {
    const uintptr_t allOnes = ~static_cast<uintptr_t>(0);
    if (reinterpret_cast<uintptr_t>(piErrorCode) == allOnes || reinterpret_cast<uintptr_t>(piSize) == allOnes) {
        if (GenTLTraceOn(0x002, 1)) GenTLTrace("%s", ErrorCodeToString(GC_ERR_INVALID_PARAMETER));
        return GC_ERR_INVALID_PARAMETER;
    }
    const ThreadRecord& r = t_record;
    const GC_ERROR code = r.present ? r.data.lastError : GC_ERR_SUCCESS;
    const char* text =
        (r.present && r.data.messageProvided) ? r.data.lastErrorMessage.c_str() : ErrorCodeToString(code);
    if (piErrorCode != nullptr) {
        *piErrorCode = code;
    }
    if (piSize == nullptr) {
        return GC_ERR_SUCCESS;
    }
    const size_t needed = std::strlen(text) + 1;
    if (sErrText == nullptr) {
        *piSize = needed;
        return GC_ERR_SUCCESS;
    }
    if (needed <= *piSize) {
        std::memcpy(sErrText, text, needed);
        *piSize = needed;
        return GC_ERR_SUCCESS;
    }
    if (*piSize > 0) {
        std::memcpy(sErrText, text, *piSize - 1);
        sErrText[*piSize - 1] = '\0';
    }
    if (GenTLTraceOn(0x002, 1)) GenTLTrace("%s", ErrorCodeToString(GC_ERR_BUFFER_TOO_SMALL));
    *piSize = needed;
    return GC_ERR_BUFFER_TOO_SMALL;
}
