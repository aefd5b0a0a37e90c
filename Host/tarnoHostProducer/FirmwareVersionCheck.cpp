#include "FirmwareVersionCheck.h"

#include <SupportLib/VersionNumber.h>

namespace ProducerHost {

const char* const cMinimumFirmwareVersion = "2.0";

bool IsFirmwareSupported(const std::string& registerText, std::string* message) {
    const std::string text = registerText.substr(0, registerText.find('\0'));
    const Util::VersionNumber version = Util::VersionNumber::extractFromString(text);
    std::string why;
    if (!version.isValid()) {
        why = "Unexpected format of device firmware version. Device returned " + text + " as version.";
    } else if (version < Util::VersionNumber(cMinimumFirmwareVersion)) {
        why = "Device not supported. Firmware " + version.str() + " is too old. Minumum required firmware version is " +
              cMinimumFirmwareVersion + ".";
    } else {
        return true;
    }
    if (message) *message = why;
    return false;
}

}  // namespace ProducerHost
