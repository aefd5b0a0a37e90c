// The parts of the GenApi 1.1 schema that the module descriptions use: the element
// order of each node kind, the elements each kind needs, the value domains of the
// enumerated elements and the node kinds a p... reference may name.
#pragma once

#include <tinyxml2.h>

#include <set>
#include <string>
#include <vector>

namespace module_xml {

// Problems found in one node's child elements (order, unknown or missing
// elements, values outside their domain); empty when the node is sound.
std::vector<std::string> CheckNodeElements(const tinyxml2::XMLElement* node);

// Node kinds known to the order tables.
std::set<std::string> KnownNodeKinds();

// Kinds a reference element may name, given the kind of the node holding it.
// `known` is false for an element that is not a reference the rules know.
std::set<std::string> FittingTargetKinds(const std::string& holderKind, const std::string& element, bool& known);

// Whether the element name is a reference to another node (pValue, pPort, ...).
bool IsReferenceElement(const std::string& element);

// Kinds whose value is an integer (pValue of an Integer, pAddress, pIsLocked, ...).
const std::set<std::string>& IntegerKinds();

// Register node kinds.
const std::set<std::string>& RegisterKinds();

}  // namespace module_xml
