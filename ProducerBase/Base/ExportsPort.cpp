// Port functions: register space, description URLs and port information of every port.
#include <GenTLProducerBase/CallFrame.h>
#include <GenTLProducerBase/HandleMapper.h>
#include <GenTLProducerBase/LibraryState.h>

namespace {
const GC_ERROR cInvalidHandle = GC_ERR_INVALID_HANDLE;

bool NoSystem() { return LibraryState::hSystem.load() == nullptr; }
bool IsBufferHandle(PORT_HANDLE h) { return HandleMapper::IsSpecialStreamBufferHandle(h); }

// The common tail of the port checks: no system, then a buffer handle.
bool SystemAndBufferChecks(CCallFrame& f, PORT_HANDLE hPort) {
    return f.FailIf(NoSystem(), GC_ERR_INVALID_HANDLE) || f.FailIf(IsBufferHandle(hPort), GC_ERR_NOT_IMPLEMENTED);
}

template <class Op>
GC_ERROR WithPort(PORT_HANDLE hPort, Op&& op) {
    PortPtrT port = HandleMapper::LookUpPort(hPort);
    return port ? op(*port) : cInvalidHandle;
}
}  // namespace

GC_ERROR GC_CALLTYPE GenTL::GCGetPortInfo(PORT_HANDLE hPort, PORT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                          void* pBuffer, size_t* piSize) {
    CCallFrame f("GCGetPortInfo");
    f.Entry("hPort=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hPort, iInfoCmd, static_cast<void*>(piType),
            pBuffer, static_cast<void*>(piSize));
    if (f.NotInitialized() || f.FailIf(hPort == nullptr, GC_ERR_INVALID_HANDLE) ||
        f.FailIf(piSize == nullptr || piType == nullptr, GC_ERR_INVALID_PARAMETER) || SystemAndBufferChecks(f, hPort)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithPort(hPort, [&](IPort& p) -> GC_ERROR { return p.GetPortInfo(iInfoCmd, piType, pBuffer, piSize); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::GCGetPortURL(PORT_HANDLE hPort, char* sURL, size_t* piSize) {
    CCallFrame f("GCGetPortURL");
    f.Entry("hPort=%p, sURL=%p, piSize=%p", hPort, static_cast<void*>(sURL), static_cast<void*>(piSize));
    if (f.NotInitialized() || f.FailIf(hPort == nullptr, GC_ERR_INVALID_HANDLE) ||
        f.FailIf(piSize == nullptr, GC_ERR_INVALID_PARAMETER) || SystemAndBufferChecks(f, hPort)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithPort(hPort, [&](IPort& p) -> GC_ERROR { return p.GetPortURL(sURL, piSize); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::GCGetNumPortURLs(PORT_HANDLE hPort, uint32_t* piNumURLs) {
    CCallFrame f("GCGetNumPortURLs");
    f.Entry("hPort=%p, piNumURLs=%p", hPort, static_cast<void*>(piNumURLs));
    if (f.NotInitialized() || f.FailIf(hPort == nullptr, GC_ERR_INVALID_HANDLE) ||
        f.FailIf(piNumURLs == nullptr, GC_ERR_INVALID_PARAMETER) || SystemAndBufferChecks(f, hPort)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithPort(hPort, [&](IPort& p) -> GC_ERROR { return p.GetNumPortURLs(piNumURLs); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::GCGetPortURLInfo(PORT_HANDLE hPort, uint32_t iURLIndex, URL_INFO_CMD iInfoCmd,
                                             INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    CCallFrame f("GCGetPortURLInfo");
    f.Entry("hPort=%p, iURLIndex=%u, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hPort, iURLIndex, iInfoCmd,
            static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
    if (f.NotInitialized() || f.FailIf(hPort == nullptr, GC_ERR_INVALID_HANDLE) ||
        f.FailIf(piSize == nullptr || piType == nullptr, GC_ERR_INVALID_PARAMETER) || SystemAndBufferChecks(f, hPort)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithPort(hPort, [&](IPort& p) -> GC_ERROR {
            return p.GetPortURLInfo(iURLIndex, iInfoCmd, piType, pBuffer, piSize);
        });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::GCReadPort(PORT_HANDLE hPort, uint64_t iAddress, void* pBuffer, size_t* piSize) {
    CCallFrame f("GCReadPort");
    f.Entry("hPort=%p, iAddress=0x%lx, pBuffer=%p, iSize=%d", hPort, static_cast<unsigned long>(iAddress), pBuffer,
            piSize != nullptr ? static_cast<int>(*piSize) : -1);
    if (f.NotInitialized() || f.FailIf(hPort == nullptr, GC_ERR_INVALID_HANDLE) ||
        f.FailIf(piSize == nullptr || pBuffer == nullptr, GC_ERR_INVALID_PARAMETER) ||
        SystemAndBufferChecks(f, hPort)) {
        return f.Exit();
    }
    f.RunPortAccess([&]() -> GC_ERROR {
        return WithPort(hPort, [&](IPort& p) -> GC_ERROR { return p.ReadPort(iAddress, pBuffer, piSize); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::GCWritePort(PORT_HANDLE hPort, uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    CCallFrame f("GCWritePort");
    f.Entry("hPort=%p, iAddress=0x%lx, pBuffer=%p, iSize=%d", hPort, static_cast<unsigned long>(iAddress), pBuffer,
            piSize != nullptr ? static_cast<int>(*piSize) : -1);
    if (f.NotInitialized() || f.FailIf(hPort == nullptr, GC_ERR_INVALID_HANDLE) ||
        f.FailIf(piSize == nullptr || pBuffer == nullptr, GC_ERR_INVALID_PARAMETER) ||
        SystemAndBufferChecks(f, hPort)) {
        return f.Exit();
    }
    f.RunPortAccess([&]() -> GC_ERROR {
        return WithPort(hPort, [&](IPort& p) -> GC_ERROR { return p.WritePort(iAddress, pBuffer, piSize); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::GCWritePortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries,
                                               size_t* piNumEntries) {
    CCallFrame f("GCWritePortStacked");
    f.Entry("hPort=%p, pEntries=%p, piNumEntries=%p", hPort, static_cast<void*>(pEntries),
            static_cast<void*>(piNumEntries));
    if (f.NotInitialized() || f.FailIf(hPort == nullptr || NoSystem(), GC_ERR_INVALID_HANDLE) ||
        f.FailIf(piNumEntries == nullptr || pEntries == nullptr, GC_ERR_INVALID_PARAMETER) ||
        f.FailIf(IsBufferHandle(hPort), GC_ERR_NOT_IMPLEMENTED)) {
        return f.Exit();
    }
    // The count is read once: a consumer thread changing it meanwhile cannot make us walk
    // past the array it described at the call.
    const size_t count = *piNumEntries;
    f.RunPortAccess([&]() -> GC_ERROR {
        PortPtrT port = HandleMapper::LookUpPort(hPort);
        if (!port) return cInvalidHandle;
        for (size_t i = 0; i < count; ++i) {
            if (pEntries[i].pBuffer == nullptr) {
                return static_cast<GC_ERROR>(GC_ERR_INVALID_PARAMETER);
            }
            const GC_ERROR rc = port->WritePort(pEntries[i].Address, pEntries[i].pBuffer, &pEntries[i].Size);
            if (rc != GC_ERR_SUCCESS) {
                return rc;
            }
        }
        return static_cast<GC_ERROR>(GC_ERR_SUCCESS);
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::GCReadPortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries,
                                              size_t* piNumEntries) {
    CCallFrame f("GCReadPortStacked");
    f.Entry("hPort=%p, pEntries=%p, piNumEntries=%p", hPort, static_cast<void*>(pEntries),
            static_cast<void*>(piNumEntries));
    size_t done = 0;
    // Every path tells the consumer how many entries were read.
    struct WriteDone {
        size_t* piNum;
        const size_t& done;
        ~WriteDone() {
            if (piNum != nullptr) *piNum = done;
        }
    };
    const size_t count = piNumEntries != nullptr ? *piNumEntries : 0;
    WriteDone writeDone{piNumEntries, done};
    if (f.NotInitialized() || f.FailIf(IsBufferHandle(hPort), GC_ERR_NOT_IMPLEMENTED) ||
        f.FailIf(hPort == nullptr || NoSystem(), GC_ERR_INVALID_HANDLE) ||
        f.FailIf(pEntries == nullptr || piNumEntries == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.RunPortAccess([&]() -> GC_ERROR {
        PortPtrT port = HandleMapper::LookUpPort(hPort);
        if (!port) return cInvalidHandle;
        for (size_t i = 0; i < count; ++i) {
            if (pEntries[i].pBuffer == nullptr) {
                return static_cast<GC_ERROR>(GC_ERR_INVALID_PARAMETER);
            }
            const GC_ERROR rc = port->ReadPort(pEntries[i].Address, pEntries[i].pBuffer, &pEntries[i].Size);
            if (rc != GC_ERR_SUCCESS) {
                return rc;
            }
            ++done;
        }
        return static_cast<GC_ERROR>(GC_ERR_SUCCESS);
    });
    return f.Exit();
}
