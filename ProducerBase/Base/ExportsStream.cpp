// Data stream functions. Buffer handles are never looked up here: the stream decodes them.
#include <GenTLProducerBase/CallFrame.h>
#include <GenTLProducerBase/HandleMapper.h>
#include <GenTLProducerBase/LibraryState.h>

namespace {
const GC_ERROR cInvalidHandle = GC_ERR_INVALID_HANDLE;

bool StreamChecks(CCallFrame& f, DS_HANDLE hDataStream) {
    return f.NotInitialized() ||
           f.FailIf(LibraryState::hSystem.load() == nullptr || hDataStream == nullptr, GC_ERR_INVALID_HANDLE);
}

bool NullOrAllOnes(const void* p) {
    return p == nullptr || reinterpret_cast<uintptr_t>(p) == ~static_cast<uintptr_t>(0);
}

const char* FlushOperationName(ACQ_QUEUE_TYPE iOperation) {
    static const char* const names[] = {"ACQ_QUEUE_INPUT_TO_OUTPUT", "ACQ_QUEUE_OUTPUT_DISCARD",
                                        "ACQ_QUEUE_ALL_TO_INPUT", "ACQ_QUEUE_UNQUEUED_TO_INPUT",
                                        "ACQ_QUEUE_ALL_DISCARD"};
    if (iOperation < 0 || iOperation > ACQ_QUEUE_ALL_DISCARD) {
        return "<...>";
    }
    return names[iOperation];
}

// Looks the stream up and runs op on it, or answers an invalid handle.
template <class Op>
GC_ERROR WithStream(DS_HANDLE hDataStream, Op&& op) {
    StreamPtrT stream = HandleMapper::LookUpStream(hDataStream);
    return stream ? op(*stream) : cInvalidHandle;
}
}  // namespace

GC_ERROR GC_CALLTYPE GenTL::DSClose(DS_HANDLE hDataStream) {
    CCallFrame f("DSClose");
    f.Entry("hDataStream=%p", hDataStream);
    if (StreamChecks(f, hDataStream)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        StreamPtrT stream = HandleMapper::LookUpStream(hDataStream);
        if (!stream) return cInvalidHandle;
        DevicePtrT device = HandleMapper::LookUpDevice(stream->GetParentModuleHandle());
        if (!device) return cInvalidHandle;
        const std::string id = stream->GetIdentifier();
        return device->DSClose(id.c_str());
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DSGetInfo(DS_HANDLE hDataStream, STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                      void* pBuffer, size_t* piSize) {
    CCallFrame f("DSGetInfo");
    f.Entry("hDataStream=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hDataStream, iInfoCmd,
            static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
    if (StreamChecks(f, hDataStream) || f.FailIf(piType == nullptr || piSize == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithStream(hDataStream,
                          [&](IStream& s) -> GC_ERROR { return s.GetInfo(iInfoCmd, piType, pBuffer, piSize); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DSAllocAndAnnounceBuffer(DS_HANDLE hDataStream, size_t iSize, void* pPrivate,
                                                     BUFFER_HANDLE* phBuffer) {
    CCallFrame f("DSAllocAndAnnounceBuffer");
    f.Entry("hDataStream=%p, iSize=%lu, pPrivate=%p, phBuffer=%p", hDataStream, static_cast<unsigned long>(iSize),
            pPrivate, static_cast<void*>(phBuffer));
    if (StreamChecks(f, hDataStream) || f.FailIf(phBuffer == nullptr || iSize == 0, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithStream(hDataStream,
                          [&](IStream& s) -> GC_ERROR { return s.AllocAndAnnounceBuffer(iSize, pPrivate, phBuffer); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DSAnnounceBuffer(DS_HANDLE hDataStream, void* pBuffer, size_t iSize, void* pPrivate,
                                             BUFFER_HANDLE* phBuffer) {
    CCallFrame f("DSAnnounceBuffer");
    f.Entry("hDataStream=%p, pBuffer=%p, iSize=%llu, pPrivate=%p, phBuffer=%p", hDataStream, pBuffer,
            static_cast<unsigned long long>(iSize), pPrivate, static_cast<void*>(phBuffer));
    if (StreamChecks(f, hDataStream) ||
        f.FailIf(phBuffer == nullptr || iSize == 0 || pBuffer == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithStream(hDataStream,
                          [&](IStream& s) -> GC_ERROR { return s.AnnounceBuffer(pBuffer, iSize, pPrivate, phBuffer); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DSFlushQueue(DS_HANDLE hDataStream, ACQ_QUEUE_TYPE iOperation) {
    CCallFrame f("DSFlushQueue");
    f.Entry("hDataStream=%p, iOperation=%d:%s", hDataStream, iOperation, FlushOperationName(iOperation));
    if (StreamChecks(f, hDataStream)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithStream(hDataStream, [&](IStream& s) -> GC_ERROR { return s.FlushQueue(iOperation); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DSGetBufferID(DS_HANDLE hDataStream, uint32_t iIndex, BUFFER_HANDLE* phBuffer) {
    CCallFrame f("DSGetBufferID");
    f.Entry("hDataStream=%p, iIndex=%d, phBuffer=%p", hDataStream, static_cast<int>(iIndex),
            static_cast<void*>(phBuffer));
    if (StreamChecks(f, hDataStream) || f.FailIf(phBuffer == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithStream(hDataStream, [&](IStream& s) -> GC_ERROR { return s.GetBufferID(iIndex, phBuffer); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DSGetBufferInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD iInfoCmd,
                                            INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    CCallFrame f("DSGetBufferInfo");
    f.Entry("hDataStream=%p, hBuffer=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hDataStream, hBuffer, iInfoCmd,
            static_cast<void*>(piType), pBuffer, static_cast<void*>(piSize));
    if (StreamChecks(f, hDataStream) ||
        f.FailIf(NullOrAllOnes(piType) || NullOrAllOnes(piSize), GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithStream(hDataStream, [&](IStream& s) -> GC_ERROR {
            return s.GetBufferInfo(hBuffer, iInfoCmd, piType, pBuffer, piSize);
        });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DSQueueBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer) {
    CCallFrame f("DSQueueBuffer");
    f.Entry("hDataStream=%p, hBuffer=%p", hDataStream, hBuffer);
    if (StreamChecks(f, hDataStream) || f.FailIf(hBuffer == nullptr, GC_ERR_INVALID_HANDLE)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithStream(hDataStream, [&](IStream& s) -> GC_ERROR { return s.QueueBuffer(hBuffer); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DSRevokeBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void** pBuffer,
                                           void** pPrivate) {
    CCallFrame f("DSRevokeBuffer");
    f.Entry("hDataStream=%p, hBuffer=%p", hDataStream, hBuffer);
    if (StreamChecks(f, hDataStream) || f.FailIf(hBuffer == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithStream(hDataStream,
                          [&](IStream& s) -> GC_ERROR { return s.RevokeBuffer(hBuffer, pBuffer, pPrivate); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DSStartAcquisition(DS_HANDLE hDataStream, ACQ_START_FLAGS iStartFlags,
                                               uint64_t iNumToAcquire) {
    CCallFrame f("DSStartAcquisition");
    f.Entry("hDataStream=%p, iStartFlags%d, iNumToAcquire=%lu", hDataStream, iStartFlags,
            static_cast<unsigned long>(iNumToAcquire));
    if (StreamChecks(f, hDataStream)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithStream(hDataStream,
                          [&](IStream& s) -> GC_ERROR { return s.StartAcquisition(iStartFlags, iNumToAcquire); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DSStopAcquisition(DS_HANDLE hDataStream, ACQ_STOP_FLAGS iStopFlags) {
    CCallFrame f("DSStopAcquisition");
    f.Entry("hDataStream=%p, iStopFlags=%d", hDataStream, iStopFlags);
    if (StreamChecks(f, hDataStream)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithStream(hDataStream, [&](IStream& s) -> GC_ERROR { return s.StopAcquisition(iStopFlags); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DSGetBufferChunkData(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                 SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) {
    CCallFrame f("DSGetBufferChunkData");
    f.Entry("hDataStream=%p, hBuffer=%p, pChunkData=%p, piNumChunks=%p", hDataStream, hBuffer,
            static_cast<void*>(pChunkData), static_cast<void*>(piNumChunks));
    if (StreamChecks(f, hDataStream) || f.FailIf(piNumChunks == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithStream(hDataStream, [&](IStream& s) -> GC_ERROR {
            return s.GetBufferChunkData(hBuffer, pChunkData, piNumChunks);
        });
    });
    // A buffer without chunks has no data to work on; an error or exception keeps its own code.
    if (f.result() == GC_ERR_SUCCESS && *piNumChunks == 0) {
        f.Fail(GC_ERR_NO_DATA);
    }
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DSGetParentDev(DS_HANDLE hDataStream, DEV_HANDLE* phDevice) {
    CCallFrame f("DSGetParentDev");
    f.Entry("hDataStream=%p, phDevice=%p", hDataStream, static_cast<void*>(phDevice));
    if (StreamChecks(f, hDataStream) || f.FailIf(phDevice == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithStream(hDataStream, [&](IStream& s) -> GC_ERROR {
            *phDevice = s.GetParentModuleHandle();
            return static_cast<GC_ERROR>(GC_ERR_SUCCESS);
        });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DSGetNumBufferParts(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t* piNumParts) {
    CCallFrame f("DSGetNumBufferParts");
    f.Entry("hDataStream=%p, hBuffer=%p, piNumParts=%p", hDataStream, hBuffer, static_cast<void*>(piNumParts));
    if (StreamChecks(f, hDataStream) || f.FailIf(piNumParts == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithStream(hDataStream,
                          [&](IStream& s) -> GC_ERROR { return s.GetNumBufferParts(hBuffer, piNumParts); });
    });
    return f.Exit();
}

GC_ERROR GC_CALLTYPE GenTL::DSGetBufferPartInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t iPartIndex,
                                                BUFFER_PART_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                                size_t* piSize) {
    CCallFrame f("DSGetBufferPartInfo");
    f.Entry("hDataStream=%p, hBuffer=%p, iPartIndex=%d, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hDataStream,
            hBuffer, static_cast<int>(iPartIndex), iInfoCmd, static_cast<void*>(piType), pBuffer,
            static_cast<void*>(piSize));
    if (StreamChecks(f, hDataStream) || f.FailIf(piType == nullptr || piSize == nullptr, GC_ERR_INVALID_PARAMETER)) {
        return f.Exit();
    }
    f.Run([&]() -> GC_ERROR {
        return WithStream(hDataStream, [&](IStream& s) -> GC_ERROR {
            return s.GetBufferPartInfo(hBuffer, iPartIndex, iInfoCmd, piType, pBuffer, piSize);
        });
    });
    return f.Exit();
}
