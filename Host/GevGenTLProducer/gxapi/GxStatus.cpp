#include "GxStatus.h"

#include "GxMessages.h"
#include "GxTrace.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {
char g_errorText[1024];

const char* DecodeError(uint32_t error) {
    // GNU strerror_r: returns a pointer that may or may not be the buffer.
    const char* text = strerror_r(static_cast<int>(error), g_errorText, sizeof g_errorText);
    return text ? text : "";
}

}  // namespace

namespace GxImp {
std::string SanitizeUtf8(const char* text) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const size_t length = std::strlen(text);
    size_t i = 0;
    while (i < length) {
        const unsigned char c = p[i];
        size_t tail = 0;
        uint32_t cp = c;
        uint32_t min = 0;
        bool valid = true;
        if (c < 0x80)
            tail = 0;
        else if ((c & 0xE0) == 0xC0)
            tail = 1, min = 0x80, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            tail = 2, min = 0x800, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            tail = 3, min = 0x10000, cp = c & 0x07;
        else
            valid = false;
        for (size_t k = 1; valid && k <= tail; ++k) {
            if (i + k >= length || (p[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (valid) {
            out.append(text + i, tail + 1);
            i += tail + 1;
            continue;
        }
        const uint32_t escaped = 0xDC00u + c;
        out.push_back(static_cast<char>(0xE0 | (escaped >> 12)));
        out.push_back(static_cast<char>(0x80 | ((escaped >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (escaped & 0x3F)));
        ++i;
    }
    return out;
}
}  // namespace GxImp

GXSTATUS GxStatusFromGv(GEV_STATUS status) {
    if (status == 0) return GX_STATUS_SUCCESS;
    if (status & 0x8000) return 0xE1010000u + status;
    return 0x61010000u + status;
}

GEV_STATUS GevStatusFromGx(GXSTATUS status) {
    if (status == GX_STATUS_SUCCESS) return GEV_STATUS_SUCCESS;
    if (((status >> 16) & 0xFFF) == GX_FACILITY_GEV) return static_cast<GEV_STATUS>(status & 0xFFFF);
    return GEV_STATUS_LOCAL_PROBLEM;
}

GXSTATUS GxStatusFromSocket(GX_SOCKET_ERROR error) {
    assert(error <= 0xFFFF);
    return 0xE1020000u + (error & 0xFFFF);
}

GXSTATUS GxStatusFromErrno(GX_ERRNO_ERROR error) { return GxStatusFromSocket(error); }

GX_SOCKET_ERROR GxGetSocketError() { return static_cast<GX_SOCKET_ERROR>(errno); }

const char* GxDecodeSocketError(GX_SOCKET_ERROR error) { return DecodeError(error); }

const char* GxDecodeErrnoError(GX_ERRNO_ERROR error) { return DecodeError(error); }

GXSTATUS GxDecodeGxStatus(GXSTATUS status, char** ppText) {
    if (!ppText) return GX_E_INVALID_PARAMETER;
    *ppText = mcgx::GetMessage(status, 0);
    if (!*ppText) {
        GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_FAILURE, "Failed to retrieve GX status message for code 0x%08x", status);
        return GX_STATUS_FALSE;
    }
    return GX_STATUS_SUCCESS;
}

void GxFreeMessage(char* text) {
    if (text) mcgx::FreeMessage(text);
}

namespace Gx {
GXSTATUS GetStatusMessage(GXSTATUS Status, GXCHAR* Buffer, size_t BufSize_chars, size_t* SizeRequired_chars) {
    if (!Buffer && BufSize_chars != 0) return GX_E_INVALID_PARAMETER;
    char* raw = nullptr;
    const GXSTATUS decoded = GxDecodeGxStatus(Status, &raw);
    if (decoded != GX_STATUS_SUCCESS) {
        GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_FAILURE, "Failed decode GX status code 0x%08X. Status = 0x%08X.", Status,
                 decoded);
        return decoded;
    }
    std::string text;
    try {
        text = GxImp::SanitizeUtf8(raw);
    } catch (const std::bad_alloc&) {
        GxFreeMessage(raw);
        return GX_E_NO_RESOURCES;
    }
    GxFreeMessage(raw);
    if (SizeRequired_chars) *SizeRequired_chars = text.size();
    if (Buffer) {
        if (text.size() > BufSize_chars) return GX_E_BUFFER_TOO_SMALL;
        std::memcpy(Buffer, text.c_str(), text.size() + 1);
    }
    return GX_STATUS_SUCCESS;
}
}  // namespace Gx
