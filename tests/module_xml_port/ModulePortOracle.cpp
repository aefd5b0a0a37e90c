#include "ModulePortOracle.h"

#include "GenApiNodeRules.h"
#include "MemoryArvDevice.h"
#include "ModuleRegisterBlocks.h"

#include <cmath>
#include <sstream>

using namespace GenTL;
using module_xml::ModuleXmlDocument;

namespace module_xml_port {

ModulePortOracle::ModulePortOracle(CGenTLLoader& gentl, PORT_HANDLE port, const std::string& file)
    : m_file(file), m_space(gentl, port) {
    if (LoadDescription(gentl, port)) {
        BuildNodeMap();
    }
}

ModulePortOracle::ModulePortOracle(CGenTLLoader& gentl, PORT_HANDLE port, const std::string& file,
                                   const std::vector<unsigned char>& description)
    : m_file(file), m_xml(description), m_space(gentl, port) {
    BuildNodeMap();
}

void ModulePortOracle::BuildNodeMap() {
    m_doc.reset(new ModuleXmlDocument(m_file, m_xml));
    if (!m_doc->Loaded()) {
        m_error = "the description read through the port does not parse: " + m_doc->Error();
        return;
    }
    m_device = module_xml::NewMemoryArvDevice(&m_space);
    m_gc = arv_gc_new(m_device, m_xml.data(), m_xml.size());
    if (m_gc == nullptr) {
        m_error = "aravis did not load the description read through the port";
        return;
    }
    arv_gc_set_range_check_policy(m_gc, ARV_RANGE_CHECK_POLICY_ENABLE);
    arv_gc_set_access_check_policy(m_gc, ARV_ACCESS_CHECK_POLICY_ENABLE);
}

ModulePortOracle::~ModulePortOracle() {
    if (m_gc != nullptr) {
        g_object_unref(m_gc);
    }
    if (m_device != nullptr) {
        g_object_unref(m_device);
    }
}

bool ModulePortOracle::LoadDescription(CGenTLLoader& gentl, PORT_HANDLE port) {
    uint32_t count = 0;
    if (gentl.GCGetNumPortURLs(port, &count) != GC_ERR_SUCCESS || count != 1) {
        m_error = "the port does not publish exactly one URL (" + std::to_string(count) + ")";
        return false;
    }
    INFO_DATATYPE type = 0;
    uint64_t size = 0;
    size_t infoSize = sizeof(m_xmlAddress);
    GC_ERROR rc = gentl.GCGetPortURLInfo(port, 0, URL_INFO_FILE_REGISTER_ADDRESS, &type, &m_xmlAddress, &infoSize);
    if (rc == GC_ERR_SUCCESS) {
        infoSize = sizeof(size);
        rc = gentl.GCGetPortURLInfo(port, 0, URL_INFO_FILE_SIZE, &type, &size, &infoSize);
    }
    if (rc != GC_ERR_SUCCESS || size == 0) {
        m_error = "URL information: " + LastErrorText(gentl);
        return false;
    }
    m_xml.resize(size);
    size_t read = m_xml.size();
    rc = gentl.GCReadPort(port, m_xmlAddress, m_xml.data(), &read);
    if (rc != GC_ERR_SUCCESS || read != m_xml.size()) {
        m_error = "GCReadPort of the description: " + LastErrorText(gentl);
        m_xml.clear();
        return false;
    }
    return true;
}

ArvGcFeatureNode* ModulePortOracle::Feature(const std::string& name) const {
    ArvGcNode* node = m_gc != nullptr ? arv_gc_get_node(m_gc, name.c_str()) : nullptr;
    return node != nullptr && ARV_IS_GC_FEATURE_NODE(node) ? ARV_GC_FEATURE_NODE(node) : nullptr;
}

bool ModulePortOracle::Take(GError*& e, std::string& error) {
    if (e == nullptr) {
        return true;
    }
    error = e->message;
    g_clear_error(&e);
    return false;
}

std::string ModulePortOracle::ValueOf(const std::string& name, std::string& error) const {
    ArvGcFeatureNode* feature = Feature(name);
    if (feature == nullptr) {
        error = "no feature " + name;
        return "";
    }
    GError* e = nullptr;
    const char* value = arv_gc_feature_node_get_value_as_string(feature, &e);
    return Take(e, error) && value != nullptr ? value : "";
}

bool ModulePortOracle::IntegerOf(const std::string& name, int64_t& value, std::string& error) const {
    ArvGcFeatureNode* feature = Feature(name);
    if (feature == nullptr) {
        error = "no feature " + name;
        return false;
    }
    GError* e = nullptr;
    if (ARV_IS_GC_ENUMERATION(feature)) {
        value = arv_gc_enumeration_get_int_value(ARV_GC_ENUMERATION(feature), &e);
    } else if (ARV_IS_GC_INTEGER(feature)) {
        value = arv_gc_integer_get_value(ARV_GC_INTEGER(feature), &e);
    } else {
        error = name + " is no integer";
        return false;
    }
    return Take(e, error);
}

namespace {

const std::set<std::string>& EnumerationKinds() {
    static const std::set<std::string> kinds = {"Enumeration"};
    return kinds;
}
const std::set<std::string>& BooleanKinds() {
    static const std::set<std::string> kinds = {"Boolean"};
    return kinds;
}
const std::set<std::string>& StringKinds() {
    static const std::set<std::string> kinds = {"String", "StringReg"};
    return kinds;
}
const std::set<std::string>& FloatKinds() {
    static const std::set<std::string> kinds = {"Float", "FloatReg", "Converter"};
    return kinds;
}
const std::set<std::string>& IntegerValueKinds() {
    static const std::set<std::string> kinds = {"Integer", "IntReg", "MaskedIntReg", "IntConverter"};
    return kinds;
}

// Reads the typed value of a node as text; the range check of integers and floats
// goes to `failure`.
bool ReadTyped(ArvGcFeatureNode* feature, const std::string& kind, std::string& text, std::string& error,
               std::string& failure) {
    GError* e = nullptr;
    std::ostringstream out;
    if (EnumerationKinds().count(kind)) {
        const gint64 v = arv_gc_enumeration_get_int_value(ARV_GC_ENUMERATION(feature), &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        const char* entry = arv_gc_enumeration_get_string_value(ARV_GC_ENUMERATION(feature), &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        out << (entry != nullptr ? entry : "?") << "=" << v;
    } else if (BooleanKinds().count(kind)) {
        const gboolean v = arv_gc_boolean_get_value(ARV_GC_BOOLEAN(feature), &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        out << (v ? "true" : "false");
    } else if (StringKinds().count(kind)) {
        const char* v = arv_gc_string_get_value(ARV_GC_STRING(feature), &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        out << (v != nullptr ? v : "");
    } else if (FloatKinds().count(kind)) {
        const double v = arv_gc_float_get_value(ARV_GC_FLOAT(feature), &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        const double lo = arv_gc_float_get_min(ARV_GC_FLOAT(feature), &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        const double hi = arv_gc_float_get_max(ARV_GC_FLOAT(feature), &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        if (!(v >= lo && v <= hi)) {
            std::ostringstream f;
            f << "value " << v << " outside [" << lo << ", " << hi << "]";
            failure = f.str();
        }
        out.precision(17);
        out << v;
    } else if (IntegerValueKinds().count(kind)) {
        const gint64 v = arv_gc_integer_get_value(ARV_GC_INTEGER(feature), &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        const gint64 lo = arv_gc_integer_get_min(ARV_GC_INTEGER(feature), &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        const gint64 hi = arv_gc_integer_get_max(ARV_GC_INTEGER(feature), &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        if (v < lo || v > hi) {
            std::ostringstream f;
            f << "value " << v << " outside [" << lo << ", " << hi << "]";
            failure = f.str();
        }
        out << v;
    } else if (kind == "IntSwissKnife") {
        // Formulas have no range.
        const gint64 v = arv_gc_integer_get_value(ARV_GC_INTEGER(feature), &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        out << v;
    } else {
        const char* v = arv_gc_feature_node_get_value_as_string(feature, &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        out << (v != nullptr ? v : "");
    }
    text = out.str();
    return true;
}

// Writes the node's own current value back.
bool WriteBackTyped(ArvGcFeatureNode* feature, const std::string& kind, std::string& error) {
    GError* e = nullptr;
    if (EnumerationKinds().count(kind)) {
        const gint64 v = arv_gc_enumeration_get_int_value(ARV_GC_ENUMERATION(feature), &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        arv_gc_enumeration_set_int_value(ARV_GC_ENUMERATION(feature), v, &e);
    } else if (BooleanKinds().count(kind)) {
        const gboolean v = arv_gc_boolean_get_value(ARV_GC_BOOLEAN(feature), &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        arv_gc_boolean_set_value(ARV_GC_BOOLEAN(feature), v, &e);
    } else if (StringKinds().count(kind)) {
        const char* v = arv_gc_string_get_value(ARV_GC_STRING(feature), &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        const std::string copy = v != nullptr ? v : "";
        arv_gc_string_set_value(ARV_GC_STRING(feature), copy.c_str(), &e);
    } else if (FloatKinds().count(kind)) {
        const double v = arv_gc_float_get_value(ARV_GC_FLOAT(feature), &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        arv_gc_float_set_value(ARV_GC_FLOAT(feature), v, &e);
    } else {
        const gint64 v = arv_gc_integer_get_value(ARV_GC_INTEGER(feature), &e);
        if (!ModulePortOracle::Take(e, error)) return false;
        arv_gc_integer_set_value(ARV_GC_INTEGER(feature), v, &e);
    }
    return ModulePortOracle::Take(e, error);
}

bool Writable(const std::string& kind) {
    return EnumerationKinds().count(kind) || BooleanKinds().count(kind) || StringKinds().count(kind) ||
           FloatKinds().count(kind) || kind == "Integer" || kind == "IntReg" || kind == "MaskedIntReg" ||
           kind == "IntConverter";
}

std::vector<uint8_t> LittleEndian(uint64_t value, size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length && i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return bytes;
}

// Addresses a register node can take: the sum of its Address elements, or one of
// the values its address formula can give.
std::set<uint64_t> AddressesOf(const ModuleXmlDocument& doc, const tinyxml2::XMLElement* node, std::string& error) {
    const std::string pAddress = ModuleXmlDocument::ChildText(node, "pAddress");
    if (!pAddress.empty()) {
        for (const auto& computed : module_xml::ComputedAddresses(doc.File())) {
            if (computed.first == pAddress) {
                return computed.second;
            }
        }
        error = "address formula " + pAddress + " is not in the test's table";
        return {};
    }
    long long sum = 0;
    for (const std::string& text : ModuleXmlDocument::ChildTexts(node, "Address")) {
        long long value = 0;
        if (!module_xml::ParseGenApiNumber(text, value)) {
            error = "address " + text + " does not parse";
            return {};
        }
        sum += value;
    }
    return {static_cast<uint64_t>(sum)};
}

}  // namespace

EvaluationReport EvaluateEveryNode(ModulePortOracle& oracle, const EvaluationOptions& options) {
    EvaluationReport report;
    const ModuleXmlDocument& doc = oracle.Doc();
    const std::set<std::string>& outside = module_xml::UnusedRegisterNodesOutsideBlocks(doc.File());
    // Registers that hold another node's value are written only through that node,
    // which knows whether it is implemented (a command register only by its command).
    std::set<std::string> valueRegisters;
    for (const tinyxml2::XMLElement* element : doc.Nodes()) {
        const std::string pValue = ModuleXmlDocument::ChildText(element, "pValue");
        if (!pValue.empty()) {
            valueRegisters.insert(pValue);
        }
    }
    for (const tinyxml2::XMLElement* element : doc.Nodes()) {
        const std::string name = element->Attribute("Name");
        const std::string kind = element->Name();
        auto fail = [&](const std::string& what) { report.failures.push_back(name + ": " + what); };
        if (kind == "EnumEntry") {
            continue;  // reached through its enumeration; aravis does not index entries by name
        }
        ArvGcFeatureNode* feature = oracle.Feature(name);
        if (feature == nullptr) {
            fail("aravis has no node of that name");
            continue;
        }
        if (kind == "Category") {
            // Every listed feature is a node of the description.
            size_t listed = 0;
            for (const GSList* f = arv_gc_category_get_features(ARV_GC_CATEGORY(feature)); f != nullptr; f = f->next) {
                const char* featureName = static_cast<const char*>(f->data);
                if (featureName == nullptr || arv_gc_get_node(oracle.Gc(), featureName) == nullptr) {
                    fail(std::string("lists the unknown feature ") + (featureName != nullptr ? featureName : "(null)"));
                }
                ++listed;
            }
            if (listed != ModuleXmlDocument::ChildTexts(element, "pFeature").size()) {
                fail("aravis lists " + std::to_string(listed) + " features");
            }
            continue;
        }
        if (kind == "Port" || outside.count(name)) {
            continue;
        }
        std::string error;
        GError* e = nullptr;
        const bool implemented = arv_gc_feature_node_is_implemented(feature, &e);
        if (!ModulePortOracle::Take(e, error)) {
            fail("implemented: " + error);
            continue;
        }
        if (!implemented) {
            report.notImplemented.insert(name);
            continue;
        }
        const bool available = arv_gc_feature_node_is_available(feature, &e);
        if (!ModulePortOracle::Take(e, error)) {
            fail("available: " + error);
            continue;
        }
        const bool locked = arv_gc_feature_node_is_locked(feature, &e);
        if (!ModulePortOracle::Take(e, error)) {
            fail("locked: " + error);
            continue;
        }
        if (kind == "Command") {
            if (options.commandsNotExecuted.count(name)) {
                continue;
            }
            const tinyxml2::XMLElement* reg = doc.Find(ModuleXmlDocument::ChildText(element, "pValue"));
            long long address = 0;
            long long length = 0;
            long long value = 0;
            if (reg == nullptr ||
                !module_xml::ParseGenApiNumber(ModuleXmlDocument::ChildText(reg, "Address"), address) ||
                !module_xml::ParseGenApiNumber(ModuleXmlDocument::ChildText(reg, "Length"), length) ||
                !module_xml::ParseGenApiNumber(ModuleXmlDocument::ChildText(element, "CommandValue"), value)) {
                fail("command without a register address, length and command value");
                continue;
            }
            const size_t writes = oracle.Space().Writes().size();
            arv_gc_command_execute(ARV_GC_COMMAND(feature), &e);
            if (!ModulePortOracle::Take(e, error)) {
                fail("execute: " + error);
                continue;
            }
            const auto& log = oracle.Space().Writes();
            if (log.size() != writes + 1 || log.back().address != static_cast<uint64_t>(address) ||
                log.back().bytes != LittleEndian(static_cast<uint64_t>(value), static_cast<size_t>(length))) {
                fail("execute did not write its command value once to its register");
                continue;
            }
            ++report.executed;
            continue;
        }
        if (ModuleXmlDocument::ChildText(element, "AccessMode") == "WO") {
            if (arv_gc_feature_node_get_actual_access_mode(feature) != ARV_GC_ACCESS_MODE_WO) {
                fail("declared WO but aravis does not see it write-only");
            }
            continue;
        }
        std::string before;
        std::string range;
        if (!ReadTyped(feature, kind, before, error, range)) {
            fail("read: " + error);
            continue;
        }
        ++report.read;
        if (!range.empty()) {
            fail(range);
        }
        if (kind == "Enumeration") {
            // Each entry's implemented and available state evaluates (formulas over the port).
            size_t entries = 0;
            for (const GSList* n = arv_gc_enumeration_get_entries(ARV_GC_ENUMERATION(feature)); n != nullptr;
                 n = n->next) {
                ArvGcFeatureNode* entry = ARV_GC_FEATURE_NODE(n->data);
                const char* entryName = arv_gc_feature_node_get_name(entry);
                arv_gc_feature_node_is_implemented(entry, &e);
                if (ModulePortOracle::Take(e, error)) {
                    arv_gc_feature_node_is_available(entry, &e);
                }
                if (!ModulePortOracle::Take(e, error)) {
                    fail(std::string("entry ") + (entryName != nullptr ? entryName : "?") + ": " + error);
                }
                ++entries;
            }
            size_t declared = 0;
            for (const tinyxml2::XMLElement* x = element->FirstChildElement("EnumEntry"); x != nullptr;
                 x = x->NextSiblingElement("EnumEntry")) {
                ++declared;
            }
            if (entries != declared) {
                fail("aravis has " + std::to_string(entries) + " of " + std::to_string(declared) + " entries");
            }
        }
        if (!Writable(kind) || !available || locked || valueRegisters.count(name) ||
            arv_gc_feature_node_get_actual_access_mode(feature) != ARV_GC_ACCESS_MODE_RW) {
            continue;
        }
        if (!WriteBackTyped(feature, kind, error)) {
            fail("write back '" + before + "': " + error);
            continue;
        }
        std::string after;
        if (!ReadTyped(feature, kind, after, error, range)) {
            fail("read after write back: " + error);
            continue;
        }
        if (after != before) {
            fail("wrote back '" + before + "' and read '" + after + "'");
            continue;
        }
        ++report.writtenBack;
    }
    return report;
}

PlacementReport CheckRegisterPlacement(CGenTLLoader& gentl, PORT_HANDLE port, const ModuleXmlDocument& doc,
                                       const PlacementOptions& options) {
    PlacementReport report;
    // The description's own block answers reads too: no register may lie in it.
    uint64_t xmlAddress = 0;
    uint64_t xmlSize = 0;
    INFO_DATATYPE type = 0;
    size_t addressSize = sizeof(xmlAddress);
    size_t sizeSize = sizeof(xmlSize);
    if (gentl.GCGetPortURLInfo(port, 0, URL_INFO_FILE_REGISTER_ADDRESS, &type, &xmlAddress, &addressSize) !=
            GC_ERR_SUCCESS ||
        gentl.GCGetPortURLInfo(port, 0, URL_INFO_FILE_SIZE, &type, &xmlSize, &sizeSize) != GC_ERR_SUCCESS) {
        report.failures.push_back("the port publishes no description address and size");
        return report;
    }
    const std::set<std::string>& outside = module_xml::UnusedRegisterNodesOutsideBlocks(doc.File());
    for (const tinyxml2::XMLElement* node : doc.Nodes()) {
        if (!module_xml::RegisterKinds().count(node->Name())) {
            continue;
        }
        const std::string name = node->Attribute("Name");
        auto fail = [&](uint64_t address, const std::string& what) {
            std::ostringstream f;
            f << name << " at 0x" << std::hex << address << ": " << what;
            report.failures.push_back(f.str());
        };
        long long length = 0;
        if (!module_xml::ParseGenApiNumber(ModuleXmlDocument::ChildText(node, "Length"), length) || length <= 0) {
            fail(0, "no length");
            continue;
        }
        const std::string mode = ModuleXmlDocument::ChildText(node, "AccessMode");
        std::string error;
        const std::set<uint64_t> addresses = AddressesOf(doc, node, error);
        if (addresses.empty()) {
            fail(0, error);
            continue;
        }
        for (uint64_t address : addresses) {
            if (address < xmlAddress + xmlSize && xmlAddress < address + static_cast<uint64_t>(length)) {
                fail(address, "lies in the module's description");
                continue;
            }
            std::vector<uint8_t> bytes(static_cast<size_t>(length), 0);
            size_t size = bytes.size();
            const GC_ERROR rc = gentl.GCReadPort(port, address, bytes.data(), &size);
            if (outside.count(name)) {
                if (rc == GC_ERR_SUCCESS) {
                    fail(address, "listed as lying outside every register, but the module serves it");
                }
                continue;
            }
            if (mode == "WO") {
                if (rc != GC_ERR_ACCESS_DENIED) {
                    fail(address, "write-only, but a read of " + std::to_string(length) + " bytes gives " +
                                      std::to_string(rc) + " instead of -1005");
                }
            } else if (rc != GC_ERR_SUCCESS || size != bytes.size()) {
                fail(address, "a read of " + std::to_string(length) + " bytes fails: " +
                                  (rc != GC_ERR_SUCCESS ? LastErrorText(gentl) : std::to_string(size) + " bytes read"));
                continue;
            }
            ++report.checked;
            if ((mode != "RW" && mode != "WO") || options.notWritten.count(name)) {
                continue;
            }
            if (mode == "WO") {
                bytes = LittleEndian(1, bytes.size());
            }
            size = bytes.size();
            const GC_ERROR w = gentl.GCWritePort(port, address, bytes.data(), &size);
            if (w == GC_ERR_ACCESS_DENIED || w == GC_ERR_INVALID_ADDRESS) {
                fail(address, mode + ", but a write of " + std::to_string(length) +
                                  " bytes is refused: " + LastErrorText(gentl));
            } else if (w != GC_ERR_SUCCESS) {
                report.refusedWrites.insert(name);
            } else if (size != bytes.size()) {
                fail(address, "a write of " + std::to_string(length) + " bytes wrote " + std::to_string(size));
            }
        }
    }
    return report;
}

std::vector<std::string> CheckBlockTable(CGenTLLoader& gentl, PORT_HANDLE port, const std::string& file,
                                         const std::set<uint64_t>& notWritten) {
    std::vector<std::string> failures;
    for (const module_xml::RegisterBlock& block : module_xml::ModuleRegisterBlocks(file)) {
        auto fail = [&](const std::string& what) {
            std::ostringstream f;
            f << "block 0x" << std::hex << block.address << std::dec << " (" << block.length << " bytes): " << what;
            failures.push_back(f.str());
        };
        std::vector<uint8_t> bytes(block.length, 0);
        size_t size = bytes.size();
        const GC_ERROR rc = gentl.GCReadPort(port, block.address, bytes.data(), &size);
        const bool readable = (block.access & module_xml::kRead) != 0;
        if (readable && (rc != GC_ERR_SUCCESS || size != bytes.size())) {
            fail("the table grants reading, the module answers " + LastErrorText(gentl));
            continue;
        }
        if (!readable && rc != GC_ERR_ACCESS_DENIED) {
            fail("write-only in the table, the module answers a read with " + std::to_string(rc));
        }
        if (notWritten.count(block.address)) {
            continue;
        }
        if (!readable) {
            bytes = LittleEndian(1, bytes.size());
        }
        size = bytes.size();
        const GC_ERROR w = gentl.GCWritePort(port, block.address, bytes.data(), &size);
        const bool writable = (block.access & module_xml::kWrite) != 0;
        if (writable && (w == GC_ERR_ACCESS_DENIED || w == GC_ERR_INVALID_ADDRESS)) {
            fail("the table grants writing, the module refuses: " + LastErrorText(gentl));
        } else if (!writable && w != GC_ERR_ACCESS_DENIED) {
            fail("read-only in the table, the module answers a write with " + std::to_string(w));
        }
    }
    return failures;
}

}  // namespace module_xml_port
