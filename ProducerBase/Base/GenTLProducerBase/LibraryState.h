// The library's global state: initialised flag, the kept system information record and
// the one open system.
#ifndef GENTLPRODUCERBASE_LIBRARYSTATE_H
#define GENTLPRODUCERBASE_LIBRARYSTATE_H

#include <GenTLProducerBase/ModuleInterfaces.h>

#include <atomic>

namespace LibraryState {

// Atomics only so that a stray concurrent reader sees a whole value; consumers still
// serialise GCInitLib, GCCloseLib, TLOpen and TLClose as GenTL asks.
extern std::atomic<bool> m_bLibInit;
extern std::atomic<GenTLHandle_t> hSystem;
extern EnumerationInfoPtr psSystemInfo;

}  // namespace LibraryState

#endif
