// The table of register node names and their fixed addresses in a GenApi description.
#ifndef TARNOHOSTPRODUCER_REGMAPEXTRACTOR_H
#define TARNOHOSTPRODUCER_REGMAPEXTRACTOR_H

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/bimap.hpp>
#include <boost/bimap/multiset_of.hpp>
#include <boost/bimap/set_of.hpp>

namespace ProducerHost {

class RegMapExtractor {
public:
    using address_t = uint64_t;
    // Name -> address is unique: the first node of a name wins. Address -> names is not: a
    // description may put several names on one address (masked registers, struct entries);
    // they are kept in document order, so right.lower_bound(a) gives the first of them.
    using RegMap = boost::bimaps::bimap<boost::bimaps::set_of<std::string>, boost::bimaps::multiset_of<address_t>>;
    using RegMapPtr = std::unique_ptr<RegMap>;

    enum class SharedAddresses {
        Keep,       // every name of an address is entered
        FirstOnly,  // only the first name of an address in document order is entered
    };

    // The register nodes IntReg, MaskedIntReg, FloatReg, StringReg (by their Name) and the
    // entries of StructReg (by each StructEntry's Name, at the struct's address). Throws
    // std::runtime_error for malformed XML and for the first node without a name or without
    // exactly one literal Address; std::invalid_argument or std::out_of_range for an
    // address that is not a number.
    static RegMapPtr extractRegisters(std::istream& xml, SharedAddresses shared = SharedAddresses::Keep);
    static RegMapPtr extractRegisters(const std::string& fileName, SharedAddresses shared = SharedAddresses::Keep);

    static std::optional<address_t> addressOf(const RegMap& map, const std::string& name);
    // The first name of the address in document order.
    static std::optional<std::string> firstNameAt(const RegMap& map, address_t address);
    // Every name of the address in document order.
    static std::vector<std::string> namesAt(const RegMap& map, address_t address);
};

}  // namespace ProducerHost

#endif
