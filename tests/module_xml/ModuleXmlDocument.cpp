#include "ModuleXmlDocument.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace module_xml {

const std::vector<ModuleFile>& ModuleFiles() {
    static const std::vector<ModuleFile> files = {
        {"System.xml", "SystemParams", "Interface to the system specific parameters", "TLPort"},
        {"Interface.xml", "InterfaceParams", "Interface specific parameters", "InterfacePort"},
        {"DeviceGEV.xml", "GigEVisionDeviceParams", "Interface to the GigEVision device specific parameters",
         "DevicePort"},
        {"DataStreamGEV.xml", "GigEVisionStreamParams", "Interface to the GigEVision stream grabber parameters",
         "StreamPort"},
    };
    return files;
}

void PrintTo(const ModuleFile& file, std::ostream* os) { *os << file.file; }

std::string ModuleXmlPath(const std::string& file) { return std::string(MODULE_XML_DIR) + "/" + file; }

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ModuleXmlDocument::ModuleXmlDocument(const std::string& file) : m_file(file) {
    IndexAll(m_doc.LoadFile(ModuleXmlPath(file).c_str()));
}

ModuleXmlDocument::ModuleXmlDocument(const std::string& file, const std::vector<unsigned char>& bytes) : m_file(file) {
    IndexAll(m_doc.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void ModuleXmlDocument::IndexAll(tinyxml2::XMLError rc) {
    if (rc != tinyxml2::XML_SUCCESS) {
        m_error = m_doc.ErrorStr() != nullptr ? m_doc.ErrorStr() : "load failed";
        return;
    }
    m_loaded = true;
    const tinyxml2::XMLElement* root = m_doc.RootElement();
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        if (std::string(e->Name()) == "Group") {
            for (const tinyxml2::XMLElement* n = e->FirstChildElement(); n != nullptr; n = n->NextSiblingElement()) {
                Index(n);
            }
        } else {
            Index(e);
        }
    }
}

void ModuleXmlDocument::Index(const tinyxml2::XMLElement* node) {
    m_nodes.push_back(node);
    const char* name = node->Attribute("Name");
    const std::string key = name != nullptr ? name : "";
    if (!m_byName.emplace(key, node).second) {
        m_duplicates.push_back(key);
    }
    if (std::string(node->Name()) == "Enumeration") {
        for (const tinyxml2::XMLElement* e = node->FirstChildElement("EnumEntry"); e != nullptr;
             e = e->NextSiblingElement("EnumEntry")) {
            Index(e);
        }
    }
}

const tinyxml2::XMLElement* ModuleXmlDocument::Find(const std::string& name) const {
    const auto it = m_byName.find(name);
    return it != m_byName.end() ? it->second : nullptr;
}

std::string ModuleXmlDocument::KindOf(const std::string& name) const {
    const tinyxml2::XMLElement* node = Find(name);
    return node != nullptr ? node->Name() : "";
}

std::string ModuleXmlDocument::ChildText(const tinyxml2::XMLElement* node, const char* child) {
    const tinyxml2::XMLElement* e = node->FirstChildElement(child);
    return e != nullptr && e->GetText() != nullptr ? e->GetText() : "";
}

std::vector<std::string> ModuleXmlDocument::ChildTexts(const tinyxml2::XMLElement* node, const char* child) {
    std::vector<std::string> texts;
    for (const tinyxml2::XMLElement* e = node->FirstChildElement(child); e != nullptr;
         e = e->NextSiblingElement(child)) {
        texts.push_back(e->GetText() != nullptr ? e->GetText() : "");
    }
    return texts;
}

bool ParseGenApiNumber(const std::string& text, long long& value) {
    if (text.empty()) {
        return false;
    }
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
    return end != nullptr && *end == '\0';
}

bool IsHexDigits(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

bool IsGenApiInteger(const std::string& text) {
    const std::string digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        return IsHexDigits(digits.substr(2));
    }
    if (digits.empty()) {
        return false;
    }
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

bool IsUpperGuid(const std::string& text) {
    const size_t groups[] = {8, 4, 4, 4, 12};
    size_t pos = 0;
    for (size_t g = 0; g < 5; ++g) {
        if (g > 0) {
            if (pos >= text.size() || text[pos] != '-') {
                return false;
            }
            ++pos;
        }
        for (size_t i = 0; i < groups[g]; ++i, ++pos) {
            if (pos >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[pos])) ||
                std::islower(static_cast<unsigned char>(text[pos]))) {
                return false;
            }
        }
    }
    return pos == text.size();
}

namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Calls `token` with each run of word characters of the formula.
template <typename F>
void ForEachWord(const std::string& formula, F token) {
    size_t i = 0;
    while (i < formula.size()) {
        if (!IsWordChar(formula[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < formula.size() && IsWordChar(formula[end])) {
            ++end;
        }
        token(formula.substr(i, end - i));
        i = end;
    }
}

}  // namespace

std::vector<std::string> FormulaIdentifiers(const std::string& formula) {
    std::vector<std::string> names;
    ForEachWord(formula, [&names](const std::string& word) {
        if (!std::isdigit(static_cast<unsigned char>(word[0]))) {
            names.push_back(word);
        }
    });
    return names;
}

std::vector<uint64_t> FormulaHexConstants(const std::string& formula) {
    std::vector<uint64_t> values;
    ForEachWord(formula, [&values](const std::string& word) {
        if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X') && IsHexDigits(word.substr(2))) {
            values.push_back(std::stoull(word.substr(2), nullptr, 16));
        }
    });
    return values;
}

}  // namespace module_xml
