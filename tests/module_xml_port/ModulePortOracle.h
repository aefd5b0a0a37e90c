// aravis' GenApi node map over a module of a loaded producer: the description is
// the one the module's port serves at its URL's address and size, and every
// register access of the node map is a port access of the same module.
#pragma once

#include "GenTLPortRegisterSpace.h"
#include "ModuleXmlDocument.h"

#include <arv.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace module_xml_port {

class ModulePortOracle {
public:
    // `file` names the description the module is expected to serve ("System.xml", ...).
    ModulePortOracle(CGenTLLoader& gentl, GenTL::PORT_HANDLE port, const std::string& file);
    // A given description over the module's port (the oracle's own tests: altered files).
    ModulePortOracle(CGenTLLoader& gentl, GenTL::PORT_HANDLE port, const std::string& file,
                     const std::vector<unsigned char>& description);
    ~ModulePortOracle();
    ModulePortOracle(const ModulePortOracle&) = delete;
    ModulePortOracle& operator=(const ModulePortOracle&) = delete;

    bool Loaded() const { return m_gc != nullptr; }
    const std::string& Error() const { return m_error; }
    // The description as read through the port, and its start address.
    const std::vector<unsigned char>& Xml() const { return m_xml; }
    uint64_t XmlAddress() const { return m_xmlAddress; }
    const module_xml::ModuleXmlDocument& Doc() const { return *m_doc; }
    ArvGc* Gc() const { return m_gc; }
    GenTLPortRegisterSpace& Space() { return m_space; }

    ArvGcFeatureNode* Feature(const std::string& name) const;
    // Value text of a feature; empty with the reason in `error` on failure.
    std::string ValueOf(const std::string& name, std::string& error) const;
    // Integer value (enumerations: the entry's value); false with `error` on failure.
    bool IntegerOf(const std::string& name, int64_t& value, std::string& error) const;

    // Takes a GError: true when there was none, else its message in `error`; `e` is freed and cleared.
    static bool Take(GError*& e, std::string& error);

private:
    bool LoadDescription(CGenTLLoader& gentl, GenTL::PORT_HANDLE port);
    void BuildNodeMap();

    std::string m_file;
    std::string m_error;
    std::vector<unsigned char> m_xml;
    uint64_t m_xmlAddress = 0;
    std::unique_ptr<module_xml::ModuleXmlDocument> m_doc;
    GenTLPortRegisterSpace m_space;
    ArvDevice* m_device = nullptr;
    ArvGc* m_gc = nullptr;
};

struct EvaluationOptions {
    // Commands that must not run here (the device list update outside the network test bed).
    std::set<std::string> commandsNotExecuted;
};

struct EvaluationReport {
    std::vector<std::string> failures;     // "node: what went wrong"
    std::set<std::string> notImplemented;  // features the module reports as not implemented
    size_t read = 0;
    size_t writtenBack = 0;
    size_t executed = 0;
};

// Every node of the description: a category's features exist, a node's state
// (implemented, available, locked; an enumeration's entries too) and value are read, an integer or float value must lie
// in its range, a writable feature takes its own value back and reads it again (a register that holds another node's
// value only through that node), a command is executed and must write its command value to its register. WO registers
// must be write-only.
EvaluationReport EvaluateEveryNode(ModulePortOracle& oracle, const EvaluationOptions& options);

struct PlacementOptions {
    // Register nodes whose write check is not run here (discovery outside the bed).
    std::set<std::string> notWritten;
};

struct PlacementReport {
    std::vector<std::string> failures;
    // Register nodes whose write the module refused for its value, not for the map's
    // access right (a code other than -1005 and -1015).
    std::set<std::string> refusedWrites;
    size_t checked = 0;
};

// Each register node against the module's real register map: it lies outside the
// description's own block, a port read of its address and length succeeds, or fails with GC_ERR_ACCESS_DENIED exactly
// when the node is write-only; an RW node takes back the bytes read, a WO node a write of 1.
PlacementReport CheckRegisterPlacement(CGenTLLoader& gentl, GenTL::PORT_HANDLE port,
                                       const module_xml::ModuleXmlDocument& doc, const PlacementOptions& options);

// The test's hand-written block table of a module (tests/module_xml) against the
// module's real map: each block is read whole, and succeeds exactly when the table
// grants reading (else -1005); the bytes read are written back, which succeeds
// exactly when the table grants writing (else -1005). Blocks at `notWritten` are
// not written.
std::vector<std::string> CheckBlockTable(CGenTLLoader& gentl, GenTL::PORT_HANDLE port, const std::string& file,
                                         const std::set<uint64_t>& notWritten);

}  // namespace module_xml_port
