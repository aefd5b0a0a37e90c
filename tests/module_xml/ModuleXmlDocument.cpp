#include "ModuleXmlDocument.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace module_xml {

const std::vector<ModuleFile>& ModuleFiles() {
    static const std::vector<ModuleFile> files = {
        {"System.xml", "SystemParams", "Interface to the system specific parameters", "TLPort"},
        {"Interface.xml", "InterfaceParams", "Interface specific parameters", "InterfacePort"},
        {"DeviceGEV.xml", "GigEVisionDeviceParams", "Interface to the GigEVision device specific parameters", "DevicePort"},
        {"DataStreamGEV.xml", "GigEVisionStreamParams", "Interface to the GigEVision stream grabber parameters", "StreamPort"},
    };
    return files;
}

void PrintTo(const ModuleFile& file, std::ostream* os) {
    *os << file.file;
}

std::string ModuleXmlPath(const std::string& file) {
    return std::string(MODULE_XML_DIR) + "/" + file;
}

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ModuleXmlDocument::ModuleXmlDocument(const std::string& file) : m_file(file) {
    const tinyxml2::XMLError rc = m_doc.LoadFile(ModuleXmlPath(file).c_str());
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
    for (const tinyxml2::XMLElement* e = node->FirstChildElement(child); e != nullptr; e = e->NextSiblingElement(child)) {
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

}  // namespace module_xml
