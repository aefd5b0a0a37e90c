// Register extraction from a device description: arbitrary bytes as the XML text.
//
// Input: the whole input is the description; its first byte's low bit picks whether
// names sharing an address are all kept or only the first.
//
// Checks: only the documented exceptions leave the extractor; the table it gives is
// consistent: every name's address lists that name, in both directions, and the first
// name of an address is one of its names.
#include "FuzzInput.h"

#include <tarnoHostProducer/RegMapExtractor.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>

namespace fuzz {
int FuzzOne(const uint8_t* data, size_t size) {
    using ProducerHost::RegMapExtractor;
    const auto shared = size > 0 && (data[0] & 1) ? RegMapExtractor::SharedAddresses::FirstOnly
                                                  : RegMapExtractor::SharedAddresses::Keep;
    std::istringstream xml(std::string(reinterpret_cast<const char*>(data), size));
    RegMapExtractor::RegMapPtr map;
    try {
        map = RegMapExtractor::extractRegisters(xml, shared);
    } catch (const std::runtime_error&) {
        return 0;
    } catch (const std::invalid_argument&) {
        return 0;
    } catch (const std::out_of_range&) {
        return 0;
    }
    FUZZ_CHECK(map != nullptr);
    for (const auto& entry : map->left) {
        const auto address = RegMapExtractor::addressOf(*map, entry.first);
        FUZZ_CHECK(address && *address == entry.second);
        const auto names = RegMapExtractor::namesAt(*map, entry.second);
        FUZZ_CHECK(std::find(names.begin(), names.end(), entry.first) != names.end());
        const auto first = RegMapExtractor::firstNameAt(*map, entry.second);
        FUZZ_CHECK(first && std::find(names.begin(), names.end(), *first) != names.end());
        if (shared == RegMapExtractor::SharedAddresses::FirstOnly) FUZZ_CHECK(names.size() == 1);
    }
    FUZZ_CHECK(map->left.size() == map->right.size());
    return 0;
}
}  // namespace fuzz
