#pragma once
// The status message table: one English text per status, no inserts.

#include "GxTypes.h"

#include <cstdarg>

namespace mcgx {
// A malloc'ed copy of the text, or nullptr when the status has none.
// The language and the variable arguments are not used.
char* GetMessage(GXSTATUS status, uint32_t languageId, ...);
char* GetMessageVA(GXSTATUS status, uint32_t languageId, va_list args);
void FreeMessage(char* text);
// The table's text itself, or nullptr.
const char* FindMessage(GXSTATUS status);
}  // namespace mcgx
