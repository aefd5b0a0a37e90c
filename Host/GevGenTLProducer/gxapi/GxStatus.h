#pragma once
// Converters between transport statuses, device statuses and error numbers,
// and the status texts.

#include "GxTypes.h"

#include <cstddef>
#include <string>

GXSTATUS GxStatusFromGv(GEV_STATUS status);
GEV_STATUS GevStatusFromGx(GXSTATUS status);
GXSTATUS GxStatusFromSocket(GX_SOCKET_ERROR error);
GXSTATUS GxStatusFromErrno(GX_ERRNO_ERROR error);
GX_SOCKET_ERROR GxGetSocketError();

// The system's text of an error number, for trace lines only: one shared
// static buffer, so concurrent callers may see each other's text.
const char* GxDecodeSocketError(GX_SOCKET_ERROR error);
const char* GxDecodeErrnoError(GX_ERRNO_ERROR error);

// 0 and a malloc'ed copy of the status text (free with GxFreeMessage), or
// GX_STATUS_FALSE for a status without text.
GXSTATUS GxDecodeGxStatus(GXSTATUS status, char** ppText);
void GxFreeMessage(char* text);

namespace Gx {
// BufSize_chars counts the characters the buffer holds besides its
// terminating zero; SizeRequired_chars receives the text length.
GXSTATUS GetStatusMessage(GXSTATUS Status, GXCHAR* Buffer, size_t BufSize_chars, size_t* SizeRequired_chars);
}  // namespace Gx

namespace GxImp {
// UTF-8 to UTF-8: well-formed sequences are kept, every other byte becomes
// the three-byte encoding of U+DC00 plus the byte's value.
std::string SanitizeUtf8(const char* text);
}  // namespace GxImp
