// The module description files that ProducerGigE carries, as a table over one
// constant byte array generated from the XML files when the library is built.
// Table order: "DeviceGEV.xml", "DataStreamGEV.xml", "System.xml", "Interface.xml".
#pragma once

#include "ResourceTable.h"

namespace GigEResources {

#include "ResourceTableApi.inc"

}  // namespace GigEResources
