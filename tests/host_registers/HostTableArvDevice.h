// An aravis device whose register access goes to the host register table, as the tarno
// remote device port serves it, so that aravis' node map evaluates tarno_host.xml over the
// table with a fake camera behind the forwarder.
#pragma once

#include <tarnoHostProducer/TarnoRegisters.h>

#include <arv.h>

namespace host_registers {

// New device over `table`, which must outlive it; release with g_object_unref.
ArvDevice* NewHostTableArvDevice(ProducerHost::TarnoRegisters* table);

}  // namespace host_registers
