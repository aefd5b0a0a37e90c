#include "HostXmlDocument.h"

#include <tinyxml2.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace host_registers {

std::string HostXmlText() {
    std::ifstream in(TARNO_HOST_XML, std::ios::binary);
    if (!in) {
        throw std::runtime_error(std::string("cannot open ") + TARNO_HOST_XML);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

std::string ChildText(const tinyxml2::XMLElement* e, const char* child) {
    const tinyxml2::XMLElement* c = e->FirstChildElement(child);
    return c != nullptr && c->GetText() != nullptr ? c->GetText() : "";
}

void Collect(const tinyxml2::XMLElement* parent, std::vector<RegisterNode>& nodes) {
    for (const tinyxml2::XMLElement* e = parent->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const std::string kind = e->Name();
        if (kind == "Group") {
            Collect(e, nodes);
            continue;
        }
        if (kind != "IntReg" && kind != "MaskedIntReg" && kind != "FloatReg" && kind != "StringReg") {
            continue;
        }
        RegisterNode n;
        n.kind = kind;
        n.name = e->Attribute("Name") != nullptr ? e->Attribute("Name") : "";
        n.address = std::stoull(ChildText(e, "Address"), nullptr, 0);
        n.length = static_cast<unsigned>(std::stoul(ChildText(e, "Length"), nullptr, 0));
        n.access = ChildText(e, "AccessMode");
        n.endianess = ChildText(e, "Endianess");
        n.cachable = ChildText(e, "Cachable");
        nodes.push_back(n);
    }
}

}  // namespace

std::vector<RegisterNode> HostRegisterNodes() {
    const std::string text = HostXmlText();
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
        throw std::runtime_error(std::string("tarno_host.xml does not parse: ") + doc.ErrorStr());
    }
    std::vector<RegisterNode> nodes;
    Collect(doc.RootElement(), nodes);
    return nodes;
}

std::map<uint64_t, std::vector<RegisterNode>> HostRegisterNodesByAddress() {
    std::map<uint64_t, std::vector<RegisterNode>> byAddress;
    for (const RegisterNode& n : HostRegisterNodes()) {
        byAddress[n.address].push_back(n);
    }
    return byAddress;
}

}  // namespace host_registers
