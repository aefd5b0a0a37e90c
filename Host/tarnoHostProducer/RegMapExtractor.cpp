#include <tarnoHostProducer/RegMapExtractor.h>

#include <array>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <tinyxml2.h>

#include <GenTLProducerBase/GenTLTrace.h>

namespace ProducerHost {

namespace {

void trace(const std::string& message) {
    if (GenTLTraceOn(0x10, 1)) GenTLTrace("%s", message.c_str());
}

class Visitor : public tinyxml2::XMLVisitor {
public:
    Visitor(RegMapExtractor::RegMap& map, RegMapExtractor::SharedAddresses shared) : m_map(map), m_shared(shared) {}

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute*) override {
        if (!m_success) return false;
        const char* kind = element.Name();
        bool isRegister = false;
        for (const char* name : registerNodes) isRegister = isRegister || std::strcmp(kind, name) == 0;
        if (!isRegister) return true;

        // A StructReg has no name of its own: its entries are named bit ranges of the
        // struct's one register, so each entry's name stands for the struct's address.
        if (std::strcmp(kind, "StructReg") == 0) return visitStruct(element);

        const char* name = element.Attribute("Name");
        if (name == nullptr) return failMissingName();
        RegMapExtractor::address_t address = 0;
        if (!extractAddress(element, name, address)) return false;
        enter(name, address);
        return true;
    }

    bool wasSuccessfull() const { return m_success; }
    const std::string& errMsg() const { return m_errMsg; }

private:
    bool visitStruct(const tinyxml2::XMLElement& element) {
        const char* comment = element.Attribute("Comment");
        const std::string label = comment != nullptr ? comment : "StructReg";
        RegMapExtractor::address_t address = 0;
        if (!extractAddress(element, label, address)) return false;
        for (const tinyxml2::XMLElement* entry = element.FirstChildElement("StructEntry"); entry != nullptr;
             entry = entry->NextSiblingElement("StructEntry")) {
            const char* name = entry->Attribute("Name");
            if (name == nullptr) return failMissingName();
            enter(name, address);
        }
        return true;
    }

    bool failMissingName() {
        m_errMsg = "Invalid register node. 'Name' attribute is missing";
        trace(m_errMsg);
        m_success = false;
        return false;
    }

    // The one literal Address of the node; false (with the error set) otherwise.
    bool extractAddress(const tinyxml2::XMLElement& element, const std::string& name,
                        RegMapExtractor::address_t& address) {
        size_t count = 0;
        for (const tinyxml2::XMLElement* a = element.FirstChildElement("Address"); a != nullptr;
             a = a->NextSiblingElement("Address")) {
            ++count;
        }
        const char* problem = nullptr;
        if (count == 0) {
            problem = "Unsupported register node. Address element is missing.";
        } else if (count > 1) {
            problem = "Unsupported register node. Multiple occurrences of 'Address' not supported.";
        } else if (element.FirstChildElement("pAddress") != nullptr) {
            problem = "Unsupported register node. 'pAddress' element is not supported.";
        }
        if (problem != nullptr) {
            trace(problem);
            m_errMsg = "Register node " + name + " not supported. Only register node with exactly one " +
                       " 'Address' child element are supported ";
            m_success = false;
            return false;
        }
        address = parseAddress(element.FirstChildElement("Address")->GetText(), name);
        return true;
    }

    // Decimal, 0x hexadecimal or leading-0 octal, as far as the number goes.
    static RegMapExtractor::address_t parseAddress(const char* text, const std::string& name) {
        if (text == nullptr) throw std::invalid_argument("Register node " + name + " has an empty 'Address' element");
        const char* p = text;
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        // The conversion would wrap a negative number into a huge address.
        if (*p == '-') throw std::invalid_argument("Register node " + name + " has a negative address: " + text);
        return std::stoull(p, nullptr, 0);
    }

    void enter(const std::string& name, RegMapExtractor::address_t address) {
        if (m_shared == RegMapExtractor::SharedAddresses::FirstOnly && m_map.right.find(address) != m_map.right.end())
            return;
        // A name already present keeps its first address.
        m_map.insert(RegMapExtractor::RegMap::value_type(name, address));
    }

    RegMapExtractor::RegMap& m_map;
    RegMapExtractor::SharedAddresses m_shared;
    const std::array<const char*, 5> registerNodes{{"IntReg", "MaskedIntReg", "FloatReg", "StringReg", "StructReg"}};
    std::string m_errMsg;
    bool m_success = true;
};

}  // namespace

RegMapExtractor::RegMapPtr RegMapExtractor::extractRegisters(std::istream& xml, SharedAddresses shared) {
    const std::string text((std::istreambuf_iterator<char>(xml)), std::istreambuf_iterator<char>());
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // Parsing stops at the first zero byte, so the filler after a downloaded file is harmless.
    if (document.Parse(text.c_str()) != tinyxml2::XML_SUCCESS) {
        std::string message = "Failed to parse GenApi XML file. ";
        if (const char* error = document.ErrorStr()) message += error;
        trace(message);
        throw std::runtime_error(message);
    }
    auto map = std::make_unique<RegMap>();
    Visitor visitor(*map, shared);
    document.Accept(&visitor);
    if (!visitor.wasSuccessfull()) throw std::runtime_error(visitor.errMsg());
    return map;
}

RegMapExtractor::RegMapPtr RegMapExtractor::extractRegisters(const std::string& fileName, SharedAddresses shared) {
    std::ifstream file(fileName, std::ios::in | std::ios::binary);
    if (!file) {
        const std::string message = "Failed to open file " + fileName;
        trace(message);
        throw std::runtime_error(message);
    }
    return extractRegisters(static_cast<std::istream&>(file), shared);
}

std::optional<RegMapExtractor::address_t> RegMapExtractor::addressOf(const RegMap& map, const std::string& name) {
    const auto it = map.left.find(name);
    if (it == map.left.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> RegMapExtractor::firstNameAt(const RegMap& map, address_t address) {
    const auto it = map.right.lower_bound(address);
    if (it == map.right.end() || it->first != address) return std::nullopt;
    return it->second;
}

std::vector<std::string> RegMapExtractor::namesAt(const RegMap& map, address_t address) {
    std::vector<std::string> names;
    const auto range = map.right.equal_range(address);
    for (auto it = range.first; it != range.second; ++it) names.push_back(it->second);
    return names;
}

}  // namespace ProducerHost
