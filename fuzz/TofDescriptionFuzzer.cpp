// Register extraction from any GenApi description text, as the ToF producer does it with
// the camera's downloaded file: only the documented exceptions may leave it, and every
// extracted name maps to one address and back.

#include "FuzzInput.h"

#include <tarnoHostProducer/RegMapExtractor.h>

#include <sstream>
#include <stdexcept>
#include <string>

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (auto mode : {ProducerHost::RegMapExtractor::SharedAddresses::Keep,
                      ProducerHost::RegMapExtractor::SharedAddresses::FirstOnly}) {
        std::istringstream xml(text);
        ProducerHost::RegMapExtractor::RegMapPtr map;
        try {
            map = ProducerHost::RegMapExtractor::extractRegisters(xml, mode);
        } catch (const std::runtime_error&) {
            continue;
        } catch (const std::invalid_argument&) {
            continue;
        } catch (const std::out_of_range&) {
            continue;
        }
        FUZZ_CHECK(map != nullptr);
        for (const auto& entry : map->left) {
            const auto address = ProducerHost::RegMapExtractor::addressOf(*map, entry.first);
            FUZZ_CHECK(address && *address == entry.second);
            const auto first = ProducerHost::RegMapExtractor::firstNameAt(*map, entry.second);
            FUZZ_CHECK(first.has_value());
            if (mode == ProducerHost::RegMapExtractor::SharedAddresses::FirstOnly) FUZZ_CHECK(*first == entry.first);
        }
    }
    return 0;
}
