#include "TarnoFamily.h"

#include <cstring>

namespace {
const char cFamilyPrefix[] = "tarno";
}  // namespace

bool CTarnoFamily::IsFamilyModel(const char (&modelName)[sizeof(GV_DEVICE_DESCRIPTION::ModelName)]) {
    static_assert(sizeof(cFamilyPrefix) - 1 <= sizeof(modelName), "the prefix fits the field");
    // Stops at the field's first NUL, and never reads more of it than the prefix's length.
    return std::strncmp(modelName, cFamilyPrefix, sizeof(cFamilyPrefix) - 1) == 0;
}
