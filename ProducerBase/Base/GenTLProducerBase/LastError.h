// The calling thread's last error, read by the consumer with GCGetLastError, and the
// fixed texts of the GenTL result codes.
#ifndef GENTLPRODUCERBASE_LASTERROR_H
#define GENTLPRODUCERBASE_LASTERROR_H

#include <GenTLProducerBase/GenTL.h>

#include <cstddef>
#include <cstdint>

using namespace GenTL;

// Returned by module code that has already stored a detailed message as the last error.
const GC_ERROR cLastErrorAlreadySet = GC_ERR_CUSTOM_ID - 1;

GC_ERROR SetLastError(GC_ERROR nRetCode, const char* message);
GC_ERROR SetLastError(GC_ERROR nRetCode);
GC_ERROR GetLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize);
void DeleteLastErrorData();
const char* ErrorCodeToString(GC_ERROR nRetCode);

// Counts the records stored on the calling thread, so a caller can tell whether module
// code stored anything while it ran.
uint64_t LastErrorStoreCount();

#endif
