// The libFuzzer entry point of one target: every target defines FuzzOne.
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz::FuzzOne(data, size); }
