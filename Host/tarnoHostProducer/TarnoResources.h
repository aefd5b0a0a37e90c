// The description files that ProducerTarno carries: the four module descriptions it
// shares with the GigE producer and the host description of the ToF camera, as a table
// over one constant byte array generated from the files when the library is built.
// Table order: "DeviceGEV.xml", "DataStreamGEV.xml", "System.xml", "Interface.xml",
// "tarno_host.xml".
#pragma once

#include <ResourceTable.h>

namespace TarnoResources {

#include <ResourceTableApi.inc>

}  // namespace TarnoResources
