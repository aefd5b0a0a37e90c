// System and interface functions.
#include <GenTLProducerBase/CallFrame.h>
#include <GenTLProducerBase/HandleMapper.h>
#include <GenTLProducerBase/LibraryState.h>

using LibraryState::hSystem;

namespace {
bool NoSystem() { return hSystem.load() == nullptr; }
bool NotTheSystem(TL_HANDLE hTL) { return hTL != hSystem.load(); }
const GC_ERROR cInvalidHandle = GC_ERR_INVALID_HANDLE;
}  // namespace

GC_ERROR GC_CALLTYPE GenTL::TLGetInfo(TL_HANDLE hTL, TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                      size_t* piSize) {
    CCallFrame f("TLGetInfo");
    f.Entry("hTL=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hTL, iInfoCmd, static_cast<void*>(piType), pBuffer,
            static_cast<void*>(piSize));
    if (f.NotInitialized() || f.FailIf(NoSystem(), GC_ERR_NOT_INITIALIZED) ||
        f.FailIf(hTL == nullptr || NotTheSystem(hTL), GC_ERR_INVALID_PARAMETER) ||
        f.FailIf(piType == nullptr || piSize == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        SystemPtrT system = HandleMapper::LookUpSystem(hTL);
        return system ? system->TLGetInfo(iInfoCmd, piType, pBuffer, piSize) : cInvalidHandle;
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::TLUpdateInterfaceList(TL_HANDLE hTL, bool8_t* pbChanged, uint64_t iTimeout) {
    CCallFrame f("TLUpdateInterfaceList");
    f.Entry("hTL=%p, pbChanged=%p, iTimeout=%lu", hTL, static_cast<void*>(pbChanged),
            static_cast<unsigned long>(iTimeout));
    if (f.NotInitialized() || f.FailIf(NoSystem(), GC_ERR_NOT_INITIALIZED) ||
        f.FailIf(hTL == nullptr || NotTheSystem(hTL), GC_ERR_INVALID_HANDLE)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        SystemPtrT system = HandleMapper::LookUpSystem(hTL);
        return system ? system->TLUpdateInterfaceList(pbChanged, iTimeout) : cInvalidHandle;
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::TLGetNumInterfaces(TL_HANDLE hTL, uint32_t* piNumIfaces) {
    CCallFrame f("TLGetNumInterfaces");
    f.Entry("hTL=%p, piNumIfaces=%p", hTL, static_cast<void*>(piNumIfaces));
    if (f.NotInitialized() || f.FailIf(NoSystem(), GC_ERR_NOT_INITIALIZED) ||
        f.FailIf(hTL == nullptr || NotTheSystem(hTL), GC_ERR_INVALID_HANDLE) ||
        f.FailIf(piNumIfaces == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.ExitWithCount(piNumIfaces);
    }
    f.Run([&]() -> GC_ERROR {
        SystemPtrT system = HandleMapper::LookUpSystem(hTL);
        return system ? system->TLGetNumInterfaces(piNumIfaces) : cInvalidHandle;
    });
    return f.ExitWithCount(piNumIfaces);
}

GC_ERROR GC_CALLTYPE GenTL::TLGetInterfaceID(TL_HANDLE hTL, uint32_t iIndex, char* sID, size_t* piSize) {
    CCallFrame f("TLGetInterfaceID");
    f.Entry("hTL=%p, iIndex=%d, sID=%p, piSize=%p", hTL, static_cast<int>(iIndex), static_cast<void*>(sID),
            static_cast<void*>(piSize));
    if (f.NotInitialized() || f.FailIf(NoSystem() || hTL == nullptr || NotTheSystem(hTL), GC_ERR_INVALID_HANDLE) ||
        f.FailIf(piSize == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        SystemPtrT system = HandleMapper::LookUpSystem(hTL);
        return system ? system->TLGetInterfaceID(iIndex, sID, piSize) : cInvalidHandle;
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::TLGetInterfaceInfo(TL_HANDLE hTL, const char* sIfaceID, INTERFACE_INFO_CMD iInfoCmd,
                                               INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    CCallFrame f("TLGetInterfaceInfo");
    f.Entry("hTL=%p, sIfaceID='%s', iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hTL, TraceId(sIfaceID), iInfoCmd,
            static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
    if (f.NotInitialized() || f.FailIf(NoSystem() || hTL == nullptr || NotTheSystem(hTL), GC_ERR_INVALID_HANDLE) ||
        f.FailIf(sIfaceID == nullptr, GC_ERR_INVALID_ID) ||
        f.FailIf(piType == nullptr || piSize == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        SystemPtrT system = HandleMapper::LookUpSystem(hTL);
        return system ? system->TLGetInterfaceInfo(sIfaceID, iInfoCmd, piType, pBuffer, piSize) : cInvalidHandle;
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::TLOpenInterface(TL_HANDLE hTL, const char* sIfaceID, IF_HANDLE* phIface) {
    CCallFrame f("TLOpenInterface");
    f.Entry("hTL=%p, phIface=%p", hTL, static_cast<void*>(phIface));
    if (f.NotInitialized() || f.FailIf(NoSystem() || hTL == nullptr || NotTheSystem(hTL), GC_ERR_INVALID_HANDLE) ||
        f.FailIf(sIfaceID == nullptr || phIface == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        SystemPtrT system = HandleMapper::LookUpSystem(hTL);
        return system ? system->TLOpenInterface(sIfaceID, phIface) : cInvalidHandle;
    });
    return f.Exit();
}

// Interface functions: every one starts with the no-system and null-handle checks.
namespace {
bool InterfaceChecks(CCallFrame& f, IF_HANDLE hIface) {
    return f.NotInitialized() || f.FailIf(NoSystem() || hIface == nullptr, GC_ERR_INVALID_HANDLE);
}
}  // namespace

GC_ERROR GC_CALLTYPE GenTL::IFClose(IF_HANDLE hIface) {
    CCallFrame f("IFClose");
    f.Entry("hIface=%p", hIface);
    if (InterfaceChecks(f, hIface)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        InterfacePtrT iface = HandleMapper::LookUpInterface(hIface);
        if (!iface) return cInvalidHandle;
        SystemPtrT system = HandleMapper::LookUpSystem(hSystem.load());
        if (!system) return cInvalidHandle;
        const std::string id = iface->GetIdentifier();
        return system->IFClose(id.c_str());
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::IFGetInfo(IF_HANDLE hIface, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                      void* pBuffer, size_t* piSize) {
    CCallFrame f("IFGetInfo");
    f.Entry("hIface=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hIface, iInfoCmd, static_cast<void*>(piType),
            pBuffer, static_cast<void*>(piSize));
    if (InterfaceChecks(f, hIface) || f.FailIf(piType == nullptr || piSize == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        InterfacePtrT iface = HandleMapper::LookUpInterface(hIface);
        if (!iface) return cInvalidHandle;
        SystemPtrT system = HandleMapper::LookUpSystem(hSystem.load());
        if (!system) return cInvalidHandle;
        const std::string id = iface->GetIdentifier();
        return system->TLGetInterfaceInfo(id.c_str(), iInfoCmd, piType, pBuffer, piSize);
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::IFUpdateDeviceList(IF_HANDLE hIface, bool8_t* pbChanged, uint64_t iTimeout) {
    CCallFrame f("IFUpdateDeviceList");
    f.Entry("hIface=%p, pbChanged=%p, iTimeout=%lu", hIface, static_cast<void*>(pbChanged),
            static_cast<unsigned long>(iTimeout));
    if (InterfaceChecks(f, hIface)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        InterfacePtrT iface = HandleMapper::LookUpInterface(hIface);
        return iface ? iface->IFUpdateDeviceList(pbChanged, iTimeout) : cInvalidHandle;
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::IFGetNumDevices(IF_HANDLE hIface, uint32_t* piNumDevices) {
    CCallFrame f("IFGetNumDevices");
    f.Entry("hIface=%p, piNumDevices=%p", hIface, static_cast<void*>(piNumDevices));
    if (InterfaceChecks(f, hIface) || f.FailIf(piNumDevices == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.ExitWithCount(piNumDevices);
    }
    f.Run([&]() -> GC_ERROR {
        InterfacePtrT iface = HandleMapper::LookUpInterface(hIface);
        return iface ? iface->IFGetNumDevices(piNumDevices) : cInvalidHandle;
    });
    return f.ExitWithCount(piNumDevices);
}

GC_ERROR GC_CALLTYPE GenTL::IFGetDeviceID(IF_HANDLE hIface, uint32_t iIndex, char* sIDeviceID, size_t* piSize) {
    CCallFrame f("IFGetDeviceID");
    f.Entry("hIface=%p, iIndex=%d, sIDeviceID=%p, piSize=%p", hIface, static_cast<int>(iIndex),
            static_cast<void*>(sIDeviceID), static_cast<void*>(piSize));
    if (InterfaceChecks(f, hIface) || f.FailIf(piSize == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        InterfacePtrT iface = HandleMapper::LookUpInterface(hIface);
        return iface ? iface->IFGetDeviceID(iIndex, sIDeviceID, piSize) : cInvalidHandle;
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::IFGetDeviceInfo(IF_HANDLE hIface, const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd,
                                            INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    CCallFrame f("IFGetDeviceInfo");
    f.Entry("hIface=%p, sDeviceID='%s', iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hIface, TraceId(sDeviceID),
            iInfoCmd, static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
    if (InterfaceChecks(f, hIface) ||
        f.FailIf(sDeviceID == nullptr || piType == nullptr || piSize == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        InterfacePtrT iface = HandleMapper::LookUpInterface(hIface);
        return iface ? iface->IFGetDeviceInfo(sDeviceID, iInfoCmd, piType, pBuffer, piSize) : cInvalidHandle;
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::IFOpenDevice(IF_HANDLE hIface, const char* sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlag,
                                         DEV_HANDLE* phDevice) {
    CCallFrame f("IFOpenDevice");
    f.Entry("hIface=%p, sDeviceID='%s', iOpenFlags=%d, phDevice=%p", hIface, TraceId(sDeviceID), iOpenFlag,
            static_cast<void*>(phDevice));
    const bool reservedFlags = iOpenFlag > DEVICE_ACCESS_EXCLUSIVE && iOpenFlag < DEVICE_ACCESS_CUSTOM_ID;
    if (InterfaceChecks(f, hIface) ||
        f.FailIf(sDeviceID == nullptr || phDevice == nullptr || reservedFlags, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        InterfacePtrT iface = HandleMapper::LookUpInterface(hIface);
        return iface ? iface->IFOpenDevice(sDeviceID, iOpenFlag, phDevice) : cInvalidHandle;
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::IFGetParentTL(IF_HANDLE hIface, TL_HANDLE* phSystem) {
    CCallFrame f("IFGetParentTL");
    f.Entry("hIface=%p, phSystem=%p", hIface, static_cast<void*>(phSystem));
    if (InterfaceChecks(f, hIface) || f.FailIf(phSystem == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        InterfacePtrT iface = HandleMapper::LookUpInterface(hIface);
        if (!iface) return cInvalidHandle;
        *phSystem = iface->GetParentModuleHandle();
        return static_cast<GC_ERROR>(GC_ERR_SUCCESS);
    });
    return f.Exit();
}
