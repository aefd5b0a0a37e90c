// One module description file parsed with tinyxml2, with its nodes indexed by name.
#pragma once

#include <tinyxml2.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace module_xml {

// The four module description files and what each must declare.
struct ModuleFile {
    const char* file;       // resource name, e.g. "System.xml"
    const char* modelName;  // ModelName attribute of the root
    const char* toolTip;    // ToolTip attribute of the root
    const char* portNode;   // the module's own Port node
};

const std::vector<ModuleFile>& ModuleFiles();

// Test parameters print as their file name.
void PrintTo(const ModuleFile& file, std::ostream* os);

// Full path of a file in the module description folder.
std::string ModuleXmlPath(const std::string& file);

// Whole file as bytes; empty when it cannot be read.
std::vector<unsigned char> ReadFileBytes(const std::string& path);

class ModuleXmlDocument {
public:
    explicit ModuleXmlDocument(const std::string& file);
    // The description of `file` as given bytes (read through a module port).
    ModuleXmlDocument(const std::string& file, const std::vector<unsigned char>& bytes);

    bool Loaded() const { return m_loaded; }
    const std::string& Error() const { return m_error; }
    const std::string& File() const { return m_file; }

    const tinyxml2::XMLElement* Root() const { return m_doc.RootElement(); }

    // Every named node in document order: the nodes of each Group (or directly
    // under the root) and the EnumEntry nodes inside the enumerations.
    const std::vector<const tinyxml2::XMLElement*>& Nodes() const { return m_nodes; }

    // The node of that name, null when there is none.
    const tinyxml2::XMLElement* Find(const std::string& name) const;

    // Element name of the node ("IntReg", "Integer", ...); empty when there is none.
    std::string KindOf(const std::string& name) const;

    // Names declared more than once.
    const std::vector<std::string>& DuplicateNames() const { return m_duplicates; }

    // Text of the first child element `child`, empty when absent.
    static std::string ChildText(const tinyxml2::XMLElement* node, const char* child);

    // Texts of every child element `child`, in order.
    static std::vector<std::string> ChildTexts(const tinyxml2::XMLElement* node, const char* child);

private:
    void IndexAll(tinyxml2::XMLError rc);
    void Index(const tinyxml2::XMLElement* node);

    std::string m_file;
    tinyxml2::XMLDocument m_doc;
    bool m_loaded = false;
    std::string m_error;
    std::vector<const tinyxml2::XMLElement*> m_nodes;
    std::map<std::string, const tinyxml2::XMLElement*> m_byName;
    std::vector<std::string> m_duplicates;
};

// Parses a GenApi number: decimal, or hexadecimal with a 0x prefix.
bool ParseGenApiNumber(const std::string& text, long long& value);

// Text helpers for the checks (no std::regex: it is slow and recursion-bound on
// whole files).
bool IsHexDigits(const std::string& text);
bool IsGenApiInteger(const std::string& text);  // optional '-', then decimal or 0x hexadecimal
bool IsUpperGuid(const std::string& text);      // 8-4-4-4-12 upper-case hex digits

// Variable names of a formula (identifiers; numbers such as 0xA7C are skipped).
std::vector<std::string> FormulaIdentifiers(const std::string& formula);

// Values of the 0x... constants of a formula.
std::vector<uint64_t> FormulaHexConstants(const std::string& formula);

}  // namespace module_xml
