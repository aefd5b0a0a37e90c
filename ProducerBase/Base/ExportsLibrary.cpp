// Library functions and the opening and closing of the one system module.
#include <GenTLProducerBase/CallFrame.h>
#include <GenTLProducerBase/HandleMapper.h>
#include <GenTLProducerBase/LibraryState.h>
#include <GenTLProducerBase/ProducerHooks.h>

namespace LibraryState {
std::atomic<bool> m_bLibInit(false);
std::atomic<GenTLHandle_t> hSystem(nullptr);
EnumerationInfoPtr psSystemInfo;
}  // namespace LibraryState

using namespace LibraryState;

namespace {

// Remembers whether the one-time "No Error" record has been stored.
class Initializer {
public:
    Initializer() : m_LastErrorInitialized(false) { SetLastError(GC_ERR_NOT_INITIALIZED); }
    bool IsInitialized() const { return m_LastErrorInitialized; }
    void Initialize() {
        if (SetLastError(GC_ERR_SUCCESS, "No Error") == GC_ERR_SUCCESS) {
            m_LastErrorInitialized = true;
        }
    }

private:
    bool m_LastErrorInitialized;
};

Initializer m_LastErrorInitializer;

}  // namespace

GC_ERROR GC_CALLTYPE GenTL::GCInitLib(void) {
    CCallFrame f("GCInitLib");
    f.EntryBare();
    if (m_bLibInit.load()) {
        f.Fail(GC_ERR_RESOURCE_IN_USE);
        return f.Exit();
    }
    try {
        EnumerationInfoPtr info = GetSystemInfo();
        if (!info) {
            // Without a record nothing could be answered or opened; refuse instead of
            // reporting an initialisation that cannot be used.
            SetLastError(GC_ERR_ERROR, "The producer could not describe its system");
            f.SetResult(GC_ERR_ERROR);
            return f.Exit();
        }
        psSystemInfo = info;
        m_bLibInit.store(true);
        if (!m_LastErrorInitializer.IsInitialized()) {
            m_LastErrorInitializer.Initialize();
        }
        f.SetResult(GC_ERR_SUCCESS);
    } catch (...) {
        f.SetResult(GC_ERR_ERROR);
    }
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::GCCloseLib(void) {
    CCallFrame f("GCCloseLib");
    f.EntryBare();
    if (f.NotInitialized()) {
        return f.Exit();
    }
    if (hSystem.load() != nullptr) {
        TLClose(hSystem.load());
        // Whatever the close answered, the handle table goes below; a handle left here
        // would refuse every later TLOpen of the process.
        hSystem.store(nullptr);
    }
    m_bLibInit.store(false);
    psSystemInfo.reset();
    GC_ERROR rc = GC_ERR_SUCCESS;
    try {
        DeleteLastErrorData();
    } catch (...) {
        rc = GC_ERR_ERROR;
    }
    try {
        HandleMapper::Destroy();
    } catch (...) {
        rc = GC_ERR_ERROR;
    }
    f.SetResult(rc);
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::GCGetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    CCallFrame f("GCGetInfo");
    f.Entry("iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", iInfoCmd, static_cast<void*>(piType), pBuffer,
            static_cast<void*>(piSize));
    if (!m_bLibInit.load() || !psSystemInfo) {
        f.SetResult(GC_ERR_NOT_INITIALIZED);
        if (GenTLTraceOn(0x002, 1)) GenTLTrace("%s", ErrorCodeToString(GC_ERR_NOT_INITIALIZED));
        return f.Exit();
    }
    if (f.FailIf(piType == nullptr || piSize == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        EnumerationInfoPtr info = psSystemInfo;
        return info->GetInfo(iInfoCmd, piType, pBuffer, piSize);
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::GCGetLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize) {
    CCallFrame f("GCGetLastError");
    f.Entry("piErrorCode=%p, sErrText=%p, piSize=%p", static_cast<void*>(piErrorCode), static_cast<void*>(sErrText),
            static_cast<void*>(piSize));
    if (f.NotInitialized()) {
        return f.Exit();
    }
    // Reading the last error must never change it: nothing on this path is stored.
    if (piErrorCode == nullptr || piSize == nullptr) {
        f.SetResult(GC_ERR_INVALID_PARAMETER);
        if (GenTLTraceOn(0x002, 1)) GenTLTrace("%s", ErrorCodeToString(GC_ERR_INVALID_PARAMETER));
        return f.Exit();
    }
    try {
        const GC_ERROR rc = GetLastError(piErrorCode, sErrText, piSize);
        f.SetResult(rc);
        if (rc != GC_ERR_SUCCESS && GenTLTraceOn(0x002, 1)) GenTLTrace("%s", ErrorCodeToString(rc));
    } catch (...) {
        f.SetResult(GC_ERR_ERROR);
    }
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::TLOpen(TL_HANDLE* phTL) {
    CCallFrame f("TLOpen");
    f.Entry("phTL=%p", static_cast<void*>(phTL));
    if (!m_bLibInit.load() || !psSystemInfo) {
        f.SetResult(GC_ERR_NOT_INITIALIZED);
        if (GenTLTraceOn(0x002, 1)) GenTLTrace("%s", ErrorCodeToString(GC_ERR_NOT_INITIALIZED));
        return f.Exit();
    }
    if (f.FailIf(hSystem.load() != nullptr, GC_ERR_RESOURCE_IN_USE) ||
        f.FailIf(phTL == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        EnumerationInfoPtr info = psSystemInfo;
        SystemPtrT system = CreateSystem(info);
        const GC_ERROR rc = system->Initialize();
        if (rc != GC_ERR_SUCCESS) {
            return rc;
        }
        const GenTLHandle_t h = HandleMapper::AddSystem(system);
        hSystem.store(h);
        system->SetGenTLModuleHandle(h);
        *phTL = h;
        return GC_ERR_SUCCESS;
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::TLClose(TL_HANDLE hTL) {
    CCallFrame f("TLClose");
    f.Entry("hTL=%p", hTL);
    if (f.NotInitialized()) {
        return f.Exit();
    }
    if (f.FailIf(hSystem.load() == nullptr || hTL == nullptr || hTL != hSystem.load(), GC_ERR_INVALID_HANDLE)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        SystemPtrT system = HandleMapper::LookUpSystem(hTL);
        if (!system) {
            return static_cast<GC_ERROR>(GC_ERR_INVALID_HANDLE);
        }
        hSystem.store(nullptr);
        struct RemoveOnExit {
            GenTLHandle_t h;
            // Even a Destroy that throws must not leave the system in the table.
            ~RemoveOnExit() {
                try {
                    HandleMapper::RemoveSystem(h);
                } catch (...) {
                }
            }
        } remove{hTL};
        system->Destroy();
        return static_cast<GC_ERROR>(GC_ERR_SUCCESS);
    });
    return f.Exit();
}
