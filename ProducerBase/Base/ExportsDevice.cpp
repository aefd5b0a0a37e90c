// Device functions.
#include <GenTLProducerBase/CallFrame.h>
#include <GenTLProducerBase/HandleMapper.h>
#include <GenTLProducerBase/LibraryState.h>

namespace {
const GC_ERROR cInvalidHandle = GC_ERR_INVALID_HANDLE;

bool DeviceChecks(CCallFrame& f, DEV_HANDLE hDevice) {
    return f.NotInitialized() ||
           f.FailIf(LibraryState::hSystem.load() == nullptr || hDevice == nullptr, GC_ERR_INVALID_HANDLE);
}
}  // namespace

GC_ERROR GC_CALLTYPE GenTL::DevClose(DEV_HANDLE hDevice) {
    CCallFrame f("DevClose");
    f.Entry("hDevice=%p", hDevice);
    if (DeviceChecks(f, hDevice)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        DevicePtrT device = HandleMapper::LookUpDevice(hDevice);
        if (!device) return cInvalidHandle;
        InterfacePtrT iface = HandleMapper::LookUpInterface(device->GetParentModuleHandle());
        if (!iface) return cInvalidHandle;
        const std::string id = device->GetIdentifier();
        return iface->DevClose(id.c_str());
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DevGetInfo(DEV_HANDLE hDevice, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                       void* pBuffer, size_t* piSize) {
    CCallFrame f("DevGetInfo");
    f.Entry("hDevice=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hDevice, iInfoCmd, static_cast<void*>(piType),
            pBuffer, static_cast<void*>(piSize));
    if (DeviceChecks(f, hDevice) || f.FailIf(piType == nullptr || piSize == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        DevicePtrT device = HandleMapper::LookUpDevice(hDevice);
        if (!device) return cInvalidHandle;
        InterfacePtrT iface = HandleMapper::LookUpInterface(device->GetParentModuleHandle());
        if (!iface) return cInvalidHandle;
        const std::string id = device->GetIdentifier();
        return iface->IFGetDeviceInfo(id.c_str(), iInfoCmd, piType, pBuffer, piSize);
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DevGetNumDataStreams(DEV_HANDLE hDevice, uint32_t* piNumDataStreams) {
    CCallFrame f("DevGetNumDataStreams");
    f.Entry("hDevice=%p, piNumDataStreams=%p", hDevice, static_cast<void*>(piNumDataStreams));
    if (DeviceChecks(f, hDevice) || f.FailIf(piNumDataStreams == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.ExitWithCount(piNumDataStreams);
    }
    f.Run([&]() -> GC_ERROR {
        DevicePtrT device = HandleMapper::LookUpDevice(hDevice);
        return device ? device->DevGetNumDataStreams(piNumDataStreams) : cInvalidHandle;
    });
    return f.ExitWithCount(piNumDataStreams);
}

GC_ERROR GC_CALLTYPE GenTL::DevGetDataStreamID(DEV_HANDLE hDevice, uint32_t iIndex, char* sDataStreamID,
                                               size_t* piSize) {
    CCallFrame f("DevGetDataStreamID");
    f.Entry("hDevice=%p, iIndex=%u, sDataStreamID=%p, piSize=%p", hDevice, iIndex, static_cast<void*>(sDataStreamID),
            static_cast<void*>(piSize));
    if (DeviceChecks(f, hDevice) || f.FailIf(piSize == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        DevicePtrT device = HandleMapper::LookUpDevice(hDevice);
        return device ? device->DevGetDataStreamID(iIndex, sDataStreamID, piSize) : cInvalidHandle;
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DevGetPort(DEV_HANDLE hDevice, PORT_HANDLE* phRemoteDevice) {
    CCallFrame f("DevGetPort");
    f.Entry("hDevice=%p, phRemoteDevice=%p", hDevice, static_cast<void*>(phRemoteDevice));
    if (DeviceChecks(f, hDevice) || f.FailIf(phRemoteDevice == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        DevicePtrT device = HandleMapper::LookUpDevice(hDevice);
        return device ? device->DevGetPort(phRemoteDevice) : cInvalidHandle;
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DevOpenDataStream(DEV_HANDLE hDevice, const char* sDataStreamID, DS_HANDLE* phDataStream) {
    CCallFrame f("DevOpenDataStream");
    f.Entry("hDevice=%p, sDataStreamID='%s', phDataStream=%p", hDevice, TraceId(sDataStreamID),
            static_cast<void*>(phDataStream));
    if (DeviceChecks(f, hDevice) ||
        f.FailIf(sDataStreamID == nullptr || phDataStream == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        DevicePtrT device = HandleMapper::LookUpDevice(hDevice);
        return device ? device->DevOpenDataStream(sDataStreamID, phDataStream) : cInvalidHandle;
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DevGetParentIF(DEV_HANDLE hDevice, IF_HANDLE* phIface) {
    CCallFrame f("DevGetParentIF");
    f.Entry("hDevice=%p, phIface=%p", hDevice, static_cast<void*>(phIface));
    if (DeviceChecks(f, hDevice) || f.FailIf(phIface == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        DevicePtrT device = HandleMapper::LookUpDevice(hDevice);
        if (!device) return cInvalidHandle;
        *phIface = device->GetParentModuleHandle();
        return static_cast<GC_ERROR>(GC_ERR_SUCCESS);
    });
    return f.Exit();
}
