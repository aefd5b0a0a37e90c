#include "GenApiNodeRules.h"

#include "ModuleXmlDocument.h"

#include <map>

namespace module_xml {
namespace {

// One position of a node's content model: the elements that may stand there and
// whether the position may repeat.
struct Slot {
    std::vector<std::string> names;
    bool repeats;
};
using Order = std::vector<Slot>;

Order Concat(std::initializer_list<Order> parts) {
    Order all;
    for (const Order& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// Elements every node may have, in schema order.
const Order& NodeElements() {
    static const Order o = {
        {{"Extension"}, false},         {{"ToolTip"}, false},    {{"Description"}, false},
        {{"DisplayName"}, false},       {{"Visibility"}, false}, {{"DocuURL"}, false},
        {{"IsDeprecated"}, false},      {{"EventID"}, false},    {{"pIsImplemented"}, false},
        {{"pIsAvailable"}, false},      {{"pIsLocked"}, false},  {{"pBlockPolling"}, false},
        {{"ImposedAccessMode"}, false}, {{"pError"}, true},      {{"pAlias"}, false},
        {{"pCastAlias"}, false},
    };
    return o;
}

// Value nodes continue with their invalidators and the persistence flag.
const Order& ValueHead() {
    static const Order o = {{{"pInvalidator"}, true}, {{"Streamable"}, false}};
    return o;
}

// Register nodes: address, length, access, port, caching, invalidators.
const Order& RegisterElements() {
    static const Order o = {
        {{"Address", "IntSwissKnife", "pAddress", "pIndex"}, true},
        {{"Length", "pLength"}, false},
        {{"AccessMode"}, false},
        {{"pPort"}, false},
        {{"Cachable"}, false},
        {{"PollingTime"}, false},
        {{"pInvalidator"}, true},
        {{"Streamable"}, false},
    };
    return o;
}

struct KindRules {
    Order order;
    // Each inner list: one of these elements must be present.
    std::vector<std::vector<std::string>> required;
};

const std::map<std::string, KindRules>& Rules() {
    static const std::map<std::string, KindRules> rules = {
        {"Category", {Concat({NodeElements(), {{{"pFeature"}, true}}}), {}}},
        {"Integer",
         {Concat({NodeElements(),
                  ValueHead(),
                  {{{"pValueCopy"}, true},
                   {{"Value", "pValue"}, false},
                   {{"pIndex"}, true},
                   {{"ValueIndexed", "pValueIndexed"}, true},
                   {{"ValueDefault", "pValueDefault"}, false},
                   {{"Min", "pMin"}, false},
                   {{"Max", "pMax"}, false},
                   {{"Inc", "pInc"}, false},
                   {{"Unit"}, false},
                   {{"Representation"}, false},
                   {{"pSelected"}, true}}}),
          {{"Value", "pValue", "pIndex"}}}},
        {"Boolean",
         {Concat({NodeElements(),
                  ValueHead(),
                  {{{"Value", "pValue"}, false}, {{"OnValue"}, false}, {{"OffValue"}, false}, {{"pSelected"}, true}}}),
          {{"Value", "pValue"}}}},
        {"Command",
         {Concat(
              {NodeElements(),
               ValueHead(),
               {{{"Value", "pValue"}, false}, {{"CommandValue", "pCommandValue"}, false}, {{"PollingTime"}, false}}}),
          {{"Value", "pValue"}, {"CommandValue", "pCommandValue"}}}},
        {"Enumeration",
         {Concat(
              {NodeElements(),
               ValueHead(),
               {{{"EnumEntry"}, true}, {{"Value", "pValue"}, false}, {{"pSelected"}, true}, {{"PollingTime"}, false}}}),
          {{"EnumEntry"}, {"Value", "pValue"}}}},
        {"EnumEntry",
         {Concat({NodeElements(),
                  {{{"pInvalidator"}, true},
                   {{"Value"}, false},
                   {{"NumericValue"}, true},
                   {{"Symbolic"}, false},
                   {{"IsSelfClearing"}, false}}}),
          {{"Value"}}}},
        {"String", {Concat({NodeElements(), ValueHead(), {{{"Value", "pValue"}, false}}}), {{"Value", "pValue"}}}},
        {"Converter",
         {Concat({NodeElements(),
                  ValueHead(),
                  {{{"pVariable"}, true},
                   {{"Constant"}, true},
                   {{"Expression"}, true},
                   {{"FormulaTo"}, false},
                   {{"FormulaFrom"}, false},
                   {{"pValue"}, false},
                   {{"Unit"}, false},
                   {{"Representation"}, false},
                   {{"DisplayNotation"}, false},
                   {{"DisplayPrecision"}, false},
                   {{"Slope"}, false},
                   {{"IsLinear"}, false}}}),
          {{"FormulaTo"}, {"FormulaFrom"}, {"pValue"}}}},
        {"IntSwissKnife",
         {Concat({NodeElements(),
                  ValueHead(),
                  {{{"pVariable"}, true},
                   {{"Constant"}, true},
                   {{"Expression"}, true},
                   {{"Formula"}, false},
                   {{"Unit"}, false},
                   {{"Representation"}, false}}}),
          {{"Formula"}}}},
        {"Port",
         {Concat({NodeElements(),
                  {{{"pInvalidator"}, true},
                   {{"ChunkID", "pChunkID"}, false},
                   {{"SwapEndianess"}, false},
                   {{"CacheChunkData"}, false}}}),
          {}}},
        {"IntReg",
         {Concat({NodeElements(),
                  RegisterElements(),
                  {{{"Sign"}, false},
                   {{"Endianess"}, false},
                   {{"Unit"}, false},
                   {{"Representation"}, false},
                   {{"pSelected"}, true}}}),
          {{"Address", "pAddress", "IntSwissKnife", "pIndex"}, {"Length", "pLength"}, {"pPort"}}}},
        {"StringReg",
         {Concat({NodeElements(), RegisterElements()}),
          {{"Address", "pAddress", "IntSwissKnife", "pIndex"}, {"Length", "pLength"}, {"pPort"}}}},
    };
    return rules;
}

// Whether the text is allowed for an element with an enumerated or numeric value;
// true for elements without such a domain.
bool InDomain(const std::string& element, const std::string& text) {
    static const std::map<std::string, std::set<std::string>> words = {
        {"Visibility", {"Beginner", "Expert", "Guru", "Invisible"}},
        {"ImposedAccessMode", {"RO", "WO", "RW"}},
        {"AccessMode", {"RO", "WO", "RW"}},
        {"Cachable", {"NoCache", "WriteThrough", "WriteAround"}},
        {"Sign", {"Signed", "Unsigned"}},
        {"Endianess", {"LittleEndian", "BigEndian"}},
        {"Representation",
         {"Linear", "Logarithmic", "Boolean", "PureNumber", "HexNumber", "IPV4Address", "MACAddress"}},
        {"Streamable", {"Yes", "No"}},
    };
    static const std::set<std::string> unsignedNumbers = {"Address", "Length", "PollingTime"};
    static const std::set<std::string> integers = {"Value", "CommandValue", "OnValue", "OffValue", "Min", "Max"};
    const auto w = words.find(element);
    if (w != words.end()) {
        return w->second.count(text) != 0;
    }
    if (element == "EventID") {
        // Whole bytes of hexadecimal digits without prefix.
        return IsHexDigits(text) && text.size() % 2 == 0;
    }
    if (unsignedNumbers.count(element)) {
        return IsGenApiInteger(text) && text[0] != '-';
    }
    if (integers.count(element)) {
        return IsGenApiInteger(text);
    }
    return true;
}

}  // namespace

const std::set<std::string>& IntegerKinds() {
    static const std::set<std::string> kinds = {"Integer", "IntReg", "MaskedIntReg", "IntSwissKnife", "IntConverter"};
    return kinds;
}

const std::set<std::string>& RegisterKinds() {
    static const std::set<std::string> kinds = {"IntReg",   "MaskedIntReg", "StringReg",
                                                "FloatReg", "Register",     "StructReg"};
    return kinds;
}

std::set<std::string> KnownNodeKinds() {
    std::set<std::string> kinds;
    for (const auto& r : Rules()) {
        kinds.insert(r.first);
    }
    return kinds;
}

std::vector<std::string> CheckNodeElements(const tinyxml2::XMLElement* node) {
    std::vector<std::string> problems;
    const std::string kind = node->Name();
    const auto rules = Rules().find(kind);
    if (rules == Rules().end()) {
        problems.push_back("unknown node kind " + kind);
        return problems;
    }
    const Order& order = rules->second.order;
    size_t slot = 0;
    bool slotUsed = false;
    std::set<std::string> present;
    for (const tinyxml2::XMLElement* e = node->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const std::string name = e->Name();
        present.insert(name);
        size_t found = order.size();
        for (size_t i = 0; i < order.size(); ++i) {
            for (const std::string& n : order[i].names) {
                if (n == name) {
                    found = i;
                }
            }
        }
        if (found == order.size()) {
            problems.push_back("element " + name + " is not allowed in " + kind);
            continue;
        }
        if (found < slot) {
            problems.push_back("element " + name + " stands after an element that must follow it");
            continue;
        }
        if (found == slot && slotUsed && !order[found].repeats) {
            problems.push_back("element " + name + " (or its alternative) appears twice");
        }
        slotUsed = true;
        slot = found;
        const std::string text = e->GetText() != nullptr ? e->GetText() : "";
        if (!InDomain(name, text)) {
            problems.push_back("element " + name + " has the invalid value '" + text + "'");
        }
    }
    for (const auto& alternatives : rules->second.required) {
        bool any = false;
        for (const std::string& a : alternatives) {
            any = any || present.count(a) != 0;
        }
        if (!any) {
            problems.push_back("required element " + alternatives.front() + " is missing");
        }
    }
    return problems;
}

bool IsReferenceElement(const std::string& element) {
    return element.size() > 1 && element[0] == 'p' && element[1] >= 'A' && element[1] <= 'Z';
}

std::set<std::string> FittingTargetKinds(const std::string& holderKind, const std::string& element, bool& known) {
    const std::set<std::string>& integers = IntegerKinds();
    const std::set<std::string> floats = {"Float", "FloatReg", "SwissKnife", "Converter"};
    std::set<std::string> numbers = integers;
    numbers.insert(floats.begin(), floats.end());
    std::set<std::string> values = numbers;
    values.insert({"Boolean", "Enumeration", "String", "StringReg", "Command", "Register"});
    known = true;

    if (element == "pValue") {
        if (holderKind == "String") {
            return {"String", "StringReg"};
        }
        if (holderKind == "Converter") {
            return numbers;
        }
        return integers;
    }
    if (element == "pMin" || element == "pMax" || element == "pInc" || element == "pAddress" || element == "pIndex" ||
        element == "pLength" || element == "pValueCopy" || element == "pValueDefault" || element == "pCommandValue" ||
        element == "pValueIndexed") {
        return integers;
    }
    if (element == "pIsImplemented" || element == "pIsAvailable" || element == "pIsLocked" ||
        element == "pBlockPolling") {
        std::set<std::string> k = integers;
        k.insert("Boolean");
        return k;
    }
    if (element == "pVariable") {
        // Not a Boolean: not every GenApi implementation evaluates one as a variable.
        std::set<std::string> k = numbers;
        k.insert("Enumeration");
        return k;
    }
    if (element == "pSelected" || element == "pAlias" || element == "pCastAlias") {
        return values;
    }
    if (element == "pFeature") {
        std::set<std::string> k = values;
        k.insert("Category");
        return k;
    }
    if (element == "pPort") {
        return {"Port"};
    }
    if (element == "pInvalidator") {
        std::set<std::string> k = values;
        k.insert("Port");
        return k;
    }
    if (element == "pError") {
        return {"Enumeration"};
    }
    known = false;
    return {};
}

}  // namespace module_xml
