// Writes a text into a fixed discovery-record field the way a camera does: up to the
// field's width, without a terminator when the text fills it.
#ifndef TESTS_GIGE_INTERFACE_PUTFIELD_H
#define TESTS_GIGE_INTERFACE_PUTFIELD_H

#include <algorithm>
#include <cstddef>
#include <cstring>

template <size_t N>
void PutField(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(std::strlen(text), N));
}

#endif
