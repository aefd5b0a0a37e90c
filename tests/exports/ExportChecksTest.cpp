// Argument and handle checks of every export: code, whether it is stored, and that no
// module operation runs (the mocks are strict).
#include "FrameFixture.h"

#include <functional>
#include <vector>

namespace {

struct CheckRow {
    const char* what;
    std::function<GC_ERROR()> call;
    GC_ERROR expected;
};

void* const kAllOnes = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));

}  // namespace

class ExportChecks : public FrameFixture {};

TEST_F(ExportChecks, FailingChecksAreStoredAndNeverReachTheModule) {
    const BUFFER_HANDLE BUF = HandleMapper::MakeSpecialStreamBufferHandle(3);
    char buf[64];
    size_t size = sizeof(buf);
    INFO_DATATYPE type = 0;
    uint32_t count = 0;
    void* handle = nullptr;
    size_t n = 1;
    PORT_REGISTER_STACK_ENTRY entries[1] = {{0, buf, 4}};
    const std::vector<CheckRow> rows = {
        {"TLGetInfo null handle", [&] { return TLGetInfo(nullptr, 0, &type, buf, &size); }, GC_ERR_INVALID_PARAMETER},
        {"TLGetInfo foreign handle", [&] { return TLGetInfo(hIF, 0, &type, buf, &size); }, GC_ERR_INVALID_PARAMETER},
        {"TLGetInfo null type", [&] { return TLGetInfo(hTL, 0, nullptr, buf, &size); }, GC_ERR_INVALID_PARAMETER},
        {"TLGetInfo null size", [&] { return TLGetInfo(hTL, 0, &type, buf, nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"TLUpdateInterfaceList null", [&] { return TLUpdateInterfaceList(nullptr, nullptr, 0); },
         GC_ERR_INVALID_HANDLE},
        {"TLUpdateInterfaceList foreign", [&] { return TLUpdateInterfaceList(hIF, nullptr, 0); },
         GC_ERR_INVALID_HANDLE},
        {"TLGetNumInterfaces null handle", [&] { return TLGetNumInterfaces(nullptr, &count); }, GC_ERR_INVALID_HANDLE},
        {"TLGetNumInterfaces null count", [&] { return TLGetNumInterfaces(hTL, nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"TLGetInterfaceID null handle", [&] { return TLGetInterfaceID(nullptr, 0, buf, &size); },
         GC_ERR_INVALID_HANDLE},
        {"TLGetInterfaceID null size", [&] { return TLGetInterfaceID(hTL, 0, buf, nullptr); },
         GC_ERR_INVALID_PARAMETER},
        {"TLGetInterfaceInfo null id", [&] { return TLGetInterfaceInfo(hTL, nullptr, 0, &type, buf, &size); },
         GC_ERR_INVALID_ID},
        {"TLGetInterfaceInfo null type", [&] { return TLGetInterfaceInfo(hTL, "x", 0, nullptr, buf, &size); },
         GC_ERR_INVALID_PARAMETER},
        {"TLOpenInterface null id", [&] { return TLOpenInterface(hTL, nullptr, &handle); }, GC_ERR_INVALID_PARAMETER},
        {"TLOpenInterface null out", [&] { return TLOpenInterface(hTL, "x", nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"TLOpenInterface foreign", [&] { return TLOpenInterface(hDev, "x", &handle); }, GC_ERR_INVALID_HANDLE},
        {"TLClose foreign", [&] { return TLClose(hIF); }, GC_ERR_INVALID_HANDLE},
        {"TLClose null", [&] { return TLClose(nullptr); }, GC_ERR_INVALID_HANDLE},
        {"IFClose null", [&] { return IFClose(nullptr); }, GC_ERR_INVALID_HANDLE},
        {"IFClose device handle", [&] { return IFClose(hDev); }, GC_ERR_INVALID_HANDLE},
        {"IFGetInfo null type", [&] { return IFGetInfo(hIF, 0, nullptr, buf, &size); }, GC_ERR_INVALID_PARAMETER},
        {"IFGetInfo null size", [&] { return IFGetInfo(hIF, 0, &type, buf, nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"IFUpdateDeviceList stream handle", [&] { return IFUpdateDeviceList(hDS, nullptr, 0); },
         GC_ERR_INVALID_HANDLE},
        {"IFGetNumDevices null count", [&] { return IFGetNumDevices(hIF, nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"IFGetDeviceID null size", [&] { return IFGetDeviceID(hIF, 0, buf, nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"IFGetDeviceInfo null id", [&] { return IFGetDeviceInfo(hIF, nullptr, 0, &type, buf, &size); },
         GC_ERR_INVALID_PARAMETER},
        {"IFOpenDevice flags 5", [&] { return IFOpenDevice(hIF, "d", 5, &handle); }, GC_ERR_INVALID_PARAMETER},
        {"IFOpenDevice flags 999", [&] { return IFOpenDevice(hIF, "d", 999, &handle); }, GC_ERR_INVALID_PARAMETER},
        {"IFOpenDevice null id", [&] { return IFOpenDevice(hIF, nullptr, 3, &handle); }, GC_ERR_INVALID_PARAMETER},
        {"IFOpenDevice null out", [&] { return IFOpenDevice(hIF, "d", 3, nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"IFGetParentTL null out", [&] { return IFGetParentTL(hIF, nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"DevClose null", [&] { return DevClose(nullptr); }, GC_ERR_INVALID_HANDLE},
        {"DevClose interface handle", [&] { return DevClose(hIF); }, GC_ERR_INVALID_HANDLE},
        {"DevGetInfo null type", [&] { return DevGetInfo(hDev, 0, nullptr, buf, &size); }, GC_ERR_INVALID_PARAMETER},
        {"DevGetNumDataStreams null", [&] { return DevGetNumDataStreams(hDev, nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"DevGetDataStreamID null size", [&] { return DevGetDataStreamID(hDev, 0, buf, nullptr); },
         GC_ERR_INVALID_PARAMETER},
        {"DevGetPort null out", [&] { return DevGetPort(hDev, nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"DevGetPort port handle", [&] { return DevGetPort(hPort, &handle); }, GC_ERR_INVALID_HANDLE},
        {"DevOpenDataStream null id", [&] { return DevOpenDataStream(hDev, nullptr, &handle); },
         GC_ERR_INVALID_PARAMETER},
        {"DevOpenDataStream null out", [&] { return DevOpenDataStream(hDev, "s", nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"DevGetParentIF null out", [&] { return DevGetParentIF(hDev, nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"DSClose null", [&] { return DSClose(nullptr); }, GC_ERR_INVALID_HANDLE},
        {"DSClose interface handle", [&] { return DSClose(hIF); }, GC_ERR_INVALID_HANDLE},
        {"DSGetInfo null type", [&] { return DSGetInfo(hDS, 0, nullptr, buf, &size); }, GC_ERR_INVALID_PARAMETER},
        {"DSAllocAndAnnounceBuffer size 0", [&] { return DSAllocAndAnnounceBuffer(hDS, 0, nullptr, &handle); },
         GC_ERR_INVALID_PARAMETER},
        {"DSAllocAndAnnounceBuffer null out", [&] { return DSAllocAndAnnounceBuffer(hDS, 10, nullptr, nullptr); },
         GC_ERR_INVALID_PARAMETER},
        {"DSAnnounceBuffer size 0 before lookup", [&] { return DSAnnounceBuffer(hIF, buf, 0, nullptr, &handle); },
         GC_ERR_INVALID_PARAMETER},
        {"DSAnnounceBuffer null buffer", [&] { return DSAnnounceBuffer(hDS, nullptr, 10, nullptr, &handle); },
         GC_ERR_INVALID_PARAMETER},
        {"DSGetBufferID null out", [&] { return DSGetBufferID(hDS, 0, nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"DSGetBufferInfo all-ones type",
         [&] { return DSGetBufferInfo(hDS, BUF, 0, static_cast<INFO_DATATYPE*>(kAllOnes), buf, &size); },
         GC_ERR_INVALID_PARAMETER},
        {"DSGetBufferInfo all-ones size",
         [&] { return DSGetBufferInfo(hDS, BUF, 0, &type, buf, static_cast<size_t*>(kAllOnes)); },
         GC_ERR_INVALID_PARAMETER},
        {"DSQueueBuffer null buffer", [&] { return DSQueueBuffer(hDS, nullptr); }, GC_ERR_INVALID_HANDLE},
        {"DSRevokeBuffer null buffer", [&] { return DSRevokeBuffer(hDS, nullptr, nullptr, nullptr); },
         GC_ERR_INVALID_PARAMETER},
        {"DSGetBufferChunkData null count", [&] { return DSGetBufferChunkData(hDS, BUF, nullptr, nullptr); },
         GC_ERR_INVALID_PARAMETER},
        {"DSGetParentDev null out", [&] { return DSGetParentDev(hDS, nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"DSGetNumBufferParts null out", [&] { return DSGetNumBufferParts(hDS, BUF, nullptr); },
         GC_ERR_INVALID_PARAMETER},
        {"DSGetBufferPartInfo null type", [&] { return DSGetBufferPartInfo(hDS, BUF, 0, 0, nullptr, buf, &size); },
         GC_ERR_INVALID_PARAMETER},
        {"DSStartAcquisition device handle", [&] { return DSStartAcquisition(hDev, 0, 1); }, GC_ERR_INVALID_HANDLE},
        {"DSStopAcquisition null", [&] { return DSStopAcquisition(nullptr, 0); }, GC_ERR_INVALID_HANDLE},
        {"DSFlushQueue null", [&] { return DSFlushQueue(nullptr, 0); }, GC_ERR_INVALID_HANDLE},
        {"GCGetPortInfo null handle first", [&] { return GCGetPortInfo(nullptr, 0, nullptr, buf, nullptr); },
         GC_ERR_INVALID_HANDLE},
        {"GCGetPortInfo null type", [&] { return GCGetPortInfo(hPort, 0, nullptr, buf, &size); },
         GC_ERR_INVALID_PARAMETER},
        {"GCGetPortInfo buffer handle", [&] { return GCGetPortInfo(BUF, 0, &type, buf, &size); },
         GC_ERR_NOT_IMPLEMENTED},
        {"GCGetPortURL null size", [&] { return GCGetPortURL(hPort, buf, nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"GCGetPortURL buffer handle", [&] { return GCGetPortURL(BUF, buf, &size); }, GC_ERR_NOT_IMPLEMENTED},
        {"GCGetNumPortURLs null count", [&] { return GCGetNumPortURLs(hPort, nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"GCGetPortURLInfo null size", [&] { return GCGetPortURLInfo(hPort, 0, 0, &type, buf, nullptr); },
         GC_ERR_INVALID_PARAMETER},
        {"GCReadPort null handle and size", [&] { return GCReadPort(nullptr, 0, buf, nullptr); },
         GC_ERR_INVALID_HANDLE},
        {"GCReadPort null size", [&] { return GCReadPort(hPort, 0, buf, nullptr); }, GC_ERR_INVALID_PARAMETER},
        {"GCReadPort null buffer", [&] { return GCReadPort(hPort, 0, nullptr, &size); }, GC_ERR_INVALID_PARAMETER},
        {"GCReadPort buffer handle", [&] { return GCReadPort(BUF, 0, buf, &size); }, GC_ERR_NOT_IMPLEMENTED},
        {"GCReadPort event handle", [&] { return GCReadPort(hEvent, 0, buf, &size); }, GC_ERR_INVALID_HANDLE},
        {"GCWritePort null buffer", [&] { return GCWritePort(hPort, 0, nullptr, &size); }, GC_ERR_INVALID_PARAMETER},
        {"GCWritePort buffer handle", [&] { return GCWritePort(BUF, 0, buf, &size); }, GC_ERR_NOT_IMPLEMENTED},
        {"GCWritePortStacked null handle", [&] { return GCWritePortStacked(nullptr, entries, &n); },
         GC_ERR_INVALID_HANDLE},
        {"GCWritePortStacked null count", [&] { return GCWritePortStacked(hPort, entries, nullptr); },
         GC_ERR_INVALID_PARAMETER},
        {"GCWritePortStacked null entries", [&] { return GCWritePortStacked(hPort, nullptr, &n); },
         GC_ERR_INVALID_PARAMETER},
        {"GCWritePortStacked buffer handle", [&] { return GCWritePortStacked(BUF, entries, &n); },
         GC_ERR_NOT_IMPLEMENTED},
        {"GCReadPortStacked null entries", [&] { return GCReadPortStacked(hPort, nullptr, &n); },
         GC_ERR_INVALID_PARAMETER},
        {"GCRegisterEvent null source", [&] { return GCRegisterEvent(nullptr, EVENT_NEW_BUFFER, &handle); },
         GC_ERR_INVALID_HANDLE},
        {"GCRegisterEvent buffer handle null out", [&] { return GCRegisterEvent(BUF, EVENT_NEW_BUFFER, nullptr); },
         GC_ERR_INVALID_PARAMETER},
        {"GCRegisterEvent buffer handle", [&] { return GCRegisterEvent(BUF, EVENT_NEW_BUFFER, &handle); },
         GC_ERR_NOT_IMPLEMENTED},
        {"GCRegisterEvent event handle", [&] { return GCRegisterEvent(hEvent, EVENT_NEW_BUFFER, &handle); },
         GC_ERR_INVALID_HANDLE},
        {"GCUnregisterEvent buffer handle", [&] { return GCUnregisterEvent(BUF, EVENT_NEW_BUFFER); },
         GC_ERR_NOT_IMPLEMENTED},
        {"EventGetData null handle", [&] { return EventGetData(nullptr, buf, &size, 0); }, GC_ERR_INVALID_HANDLE},
        {"EventGetData null size", [&] { return EventGetData(hEvent, buf, nullptr, 0); }, GC_ERR_INVALID_PARAMETER},
        {"EventGetData module handle", [&] { return EventGetData(hDS, buf, &size, 0); }, GC_ERR_INVALID_HANDLE},
        {"EventGetInfo null type", [&] { return EventGetInfo(hEvent, 0, nullptr, buf, &size); },
         GC_ERR_INVALID_PARAMETER},
        {"EventGetInfo null size", [&] { return EventGetInfo(hEvent, 0, &type, buf, nullptr); },
         GC_ERR_INVALID_PARAMETER},
        {"EventGetDataInfo size 0", [&] { return EventGetDataInfo(hEvent, buf, 0, 0, &type, buf, &size); },
         GC_ERR_INVALID_PARAMETER},
        {"EventGetDataInfo null input", [&] { return EventGetDataInfo(hEvent, nullptr, 4, 0, &type, buf, &size); },
         GC_ERR_INVALID_PARAMETER},
        {"EventGetDataInfo null type", [&] { return EventGetDataInfo(hEvent, buf, 4, 0, nullptr, buf, &size); },
         GC_ERR_INVALID_PARAMETER},
        {"EventGetDataInfo null out size", [&] { return EventGetDataInfo(hEvent, buf, 4, 0, &type, buf, nullptr); },
         GC_ERR_INVALID_PARAMETER},
        {"EventFlush null", [&] { return EventFlush(nullptr); }, GC_ERR_INVALID_HANDLE},
        {"EventKill port handle", [&] { return EventKill(hPort); }, GC_ERR_INVALID_HANDLE},
    };
    for (const CheckRow& row : rows) {
        Mark();
        EXPECT_EQ(row.call(), row.expected) << row.what;
        EXPECT_EQ(StoredCode(), row.expected) << row.what << ": the failure must be stored";
    }
}

TEST_F(ExportChecks, WithoutAnOpenSystemTheSystemQueriesSayNotInitialisedAndTheRestInvalidHandle) {
    ASSERT_EQ(TLClose(hTL), GC_ERR_SUCCESS);
    char buf[16];
    size_t size = sizeof(buf);
    INFO_DATATYPE type = 0;
    uint32_t count = 0;
    const std::vector<CheckRow> rows = {
        {"TLGetInfo", [&] { return TLGetInfo(hTL, 0, &type, buf, &size); }, GC_ERR_NOT_INITIALIZED},
        {"TLUpdateInterfaceList", [&] { return TLUpdateInterfaceList(hTL, nullptr, 0); }, GC_ERR_NOT_INITIALIZED},
        {"TLGetNumInterfaces", [&] { return TLGetNumInterfaces(hTL, &count); }, GC_ERR_NOT_INITIALIZED},
        {"TLGetInterfaceID", [&] { return TLGetInterfaceID(hTL, 0, buf, &size); }, GC_ERR_INVALID_HANDLE},
        {"TLClose", [&] { return TLClose(hTL); }, GC_ERR_INVALID_HANDLE},
        {"IFGetNumDevices", [&] { return IFGetNumDevices(hIF, &count); }, GC_ERR_INVALID_HANDLE},
        {"DevGetNumDataStreams", [&] { return DevGetNumDataStreams(hDev, &count); }, GC_ERR_INVALID_HANDLE},
        {"DSStopAcquisition", [&] { return DSStopAcquisition(hDS, 0); }, GC_ERR_INVALID_HANDLE},
        {"GCReadPort", [&] { return GCReadPort(hPort, 0, buf, &size); }, GC_ERR_INVALID_HANDLE},
        {"EventKill", [&] { return EventKill(hEvent); }, GC_ERR_INVALID_HANDLE},
    };
    for (const CheckRow& row : rows) {
        Mark();
        EXPECT_EQ(row.call(), row.expected) << row.what;
        EXPECT_EQ(StoredCode(), row.expected) << row.what;
    }
}

TEST_F(ExportChecks, ReadPortStackedReportsZeroDoneOnEveryEarlyReturn) {
    const BUFFER_HANDLE BUF = HandleMapper::MakeSpecialStreamBufferHandle(1);
    size_t n = 5;
    EXPECT_EQ(GCReadPortStacked(BUF, nullptr, &n), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(n, 0u);
    n = 5;
    PORT_REGISTER_STACK_ENTRY e[1] = {};
    EXPECT_EQ(GCReadPortStacked(nullptr, e, &n), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(n, 0u);
    n = 5;
    EXPECT_EQ(GCReadPortStacked(hEvent, e, &n), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(n, 0u);
}
