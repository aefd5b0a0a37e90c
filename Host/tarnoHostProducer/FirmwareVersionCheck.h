// The firmware test of a ToF camera at open: version 2.0 or later is supported.
#pragma once

#include <string>

namespace ProducerHost {

// The oldest firmware the producer works with.
extern const char* const cMinimumFirmwareVersion;

// Judges the camera's firmware version text (the raw register bytes). The text ends at
// its first NUL: bytes behind it are not part of the version. True when the version is
// supported; otherwise *message tells why not.
bool IsFirmwareSupported(const std::string& registerText, std::string* message);

}  // namespace ProducerHost
