// Each export hands its arguments unchanged to the right module operation and returns and
// stores what the module answered.
#include "FrameFixture.h"

#include <GenTLProducerBase/RegisterMap.h>

#include <stdexcept>

using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::SetArgPointee;
using ::testing::StrEq;
using ::testing::Throw;

class Forwarding : public FrameFixture {
protected:
    // Every forwarded call answers this, so the test sees both the result and its storing.
    const GC_ERROR kAnswer = GC_ERR_TIMEOUT;
    void ExpectAnswered(GC_ERROR rc, const char* what) {
        EXPECT_EQ(rc, kAnswer) << what;
        EXPECT_EQ(StoredCode(), kAnswer) << what;
        Mark();
    }
};

TEST_F(Forwarding, SystemAndInterfaceExports) {
    INFO_DATATYPE type = 0;
    char buf[32];
    size_t size = sizeof(buf);
    bool8_t changed = false;
    uint32_t count = 0;
    void* h = nullptr;
    Mark();
    EXPECT_CALL(*system, TLGetInfo(7, &type, buf, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(TLGetInfo(hTL, 7, &type, buf, &size), "TLGetInfo");
    EXPECT_CALL(*system, TLUpdateInterfaceList(&changed, 1234u)).WillOnce(Return(kAnswer));
    ExpectAnswered(TLUpdateInterfaceList(hTL, &changed, 1234), "TLUpdateInterfaceList");
    EXPECT_CALL(*system, TLGetNumInterfaces(&count)).WillOnce(Return(kAnswer));
    ExpectAnswered(TLGetNumInterfaces(hTL, &count), "TLGetNumInterfaces");
    EXPECT_CALL(*system, TLGetInterfaceID(2u, buf, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(TLGetInterfaceID(hTL, 2, buf, &size), "TLGetInterfaceID");
    EXPECT_CALL(*system, TLGetInterfaceInfo(StrEq("ifx"), 1, &type, buf, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(TLGetInterfaceInfo(hTL, "ifx", 1, &type, buf, &size), "TLGetInterfaceInfo");
    EXPECT_CALL(*system, TLOpenInterface(StrEq("ifx"), &h)).WillOnce(Return(kAnswer));
    ExpectAnswered(TLOpenInterface(hTL, "ifx", &h), "TLOpenInterface");
    // Closing and information of an interface go to its parent with the interface's id.
    EXPECT_CALL(*system, IFClose(StrEq("if0"))).WillOnce(Return(kAnswer));
    ExpectAnswered(IFClose(hIF), "IFClose");
    EXPECT_CALL(*system, TLGetInterfaceInfo(StrEq("if0"), 2, &type, buf, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(IFGetInfo(hIF, 2, &type, buf, &size), "IFGetInfo");
    EXPECT_CALL(*iface, IFUpdateDeviceList(&changed, 99u)).WillOnce(Return(kAnswer));
    ExpectAnswered(IFUpdateDeviceList(hIF, &changed, 99), "IFUpdateDeviceList");
    EXPECT_CALL(*iface, IFGetNumDevices(&count)).WillOnce(Return(kAnswer));
    ExpectAnswered(IFGetNumDevices(hIF, &count), "IFGetNumDevices");
    EXPECT_CALL(*iface, IFGetDeviceID(4u, buf, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(IFGetDeviceID(hIF, 4, buf, &size), "IFGetDeviceID");
    EXPECT_CALL(*iface, IFGetDeviceInfo(StrEq("d"), 3, &type, buf, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(IFGetDeviceInfo(hIF, "d", 3, &type, buf, &size), "IFGetDeviceInfo");
    for (DEVICE_ACCESS_FLAGS flags : {0, 4, 1000, -1}) {
        EXPECT_CALL(*iface, IFOpenDevice(StrEq("d"), flags, &h)).WillOnce(Return(kAnswer));
        ExpectAnswered(IFOpenDevice(hIF, "d", flags, &h), "IFOpenDevice");
    }
    TL_HANDLE parent = nullptr;
    EXPECT_EQ(IFGetParentTL(hIF, &parent), GC_ERR_SUCCESS);
    EXPECT_EQ(parent, hTL);
    EXPECT_EQ(StoredCode(), GC_ERR_IO) << "a success never changes the stored error";
}

TEST_F(Forwarding, DeviceExports) {
    INFO_DATATYPE type = 0;
    char buf[32];
    size_t size = sizeof(buf);
    uint32_t count = 0;
    void* h = nullptr;
    Mark();
    EXPECT_CALL(*iface, DevClose(StrEq("dev0"))).WillOnce(Return(kAnswer));
    ExpectAnswered(DevClose(hDev), "DevClose");
    EXPECT_CALL(*iface, IFGetDeviceInfo(StrEq("dev0"), 9, &type, buf, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(DevGetInfo(hDev, 9, &type, buf, &size), "DevGetInfo");
    EXPECT_CALL(*device, DevGetNumDataStreams(&count)).WillOnce(Return(kAnswer));
    ExpectAnswered(DevGetNumDataStreams(hDev, &count), "DevGetNumDataStreams");
    EXPECT_CALL(*device, DevGetDataStreamID(1u, buf, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(DevGetDataStreamID(hDev, 1, buf, &size), "DevGetDataStreamID");
    EXPECT_CALL(*device, DevGetPort(&h)).WillOnce(Return(kAnswer));
    ExpectAnswered(DevGetPort(hDev, &h), "DevGetPort");
    EXPECT_CALL(*device, DevOpenDataStream(StrEq("s"), &h)).WillOnce(Return(kAnswer));
    ExpectAnswered(DevOpenDataStream(hDev, "s", &h), "DevOpenDataStream");
    IF_HANDLE parent = nullptr;
    EXPECT_EQ(DevGetParentIF(hDev, &parent), GC_ERR_SUCCESS);
    EXPECT_EQ(parent, hIF);
}

TEST_F(Forwarding, DeviceWhoseInterfaceIsGoneCannotBeClosed) {
    ASSERT_TRUE(HandleMapper::RemoveInterface(hIF));
    Mark();
    EXPECT_EQ(DevClose(hDev), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(StoredCode(), GC_ERR_INVALID_HANDLE);
}

TEST_F(Forwarding, StreamExports) {
    const BUFFER_HANDLE BUF = HandleMapper::MakeSpecialStreamBufferHandle(2);
    INFO_DATATYPE type = 0;
    char buf[32];
    size_t size = sizeof(buf);
    void* h = nullptr;
    void* p1 = nullptr;
    void* p2 = nullptr;
    int priv = 0;
    uint32_t parts = 0;
    SINGLE_CHUNK_DATA chunks[2];
    size_t numChunks = 2;
    Mark();
    EXPECT_CALL(*device, DSClose(StrEq("ds0"))).WillOnce(Return(kAnswer));
    ExpectAnswered(DSClose(hDS), "DSClose");
    EXPECT_CALL(*stream, GetInfo(8, &type, buf, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(DSGetInfo(hDS, 8, &type, buf, &size), "DSGetInfo");
    EXPECT_CALL(*stream, AllocAndAnnounceBuffer(100u, &priv, &h)).WillOnce(Return(kAnswer));
    ExpectAnswered(DSAllocAndAnnounceBuffer(hDS, 100, &priv, &h), "DSAllocAndAnnounceBuffer");
    EXPECT_CALL(*stream, AnnounceBuffer(buf, sizeof(buf), &priv, &h)).WillOnce(Return(kAnswer));
    ExpectAnswered(DSAnnounceBuffer(hDS, buf, sizeof(buf), &priv, &h), "DSAnnounceBuffer");
    for (ACQ_QUEUE_TYPE op : {0, 4, 5, -1}) {
        EXPECT_CALL(*stream, FlushQueue(op)).WillOnce(Return(kAnswer));
        ExpectAnswered(DSFlushQueue(hDS, op), "DSFlushQueue");
    }
    EXPECT_CALL(*stream, GetBufferID(3u, &h)).WillOnce(Return(kAnswer));
    ExpectAnswered(DSGetBufferID(hDS, 3, &h), "DSGetBufferID");
    EXPECT_CALL(*stream, GetBufferInfo(BUF, 16, &type, buf, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(DSGetBufferInfo(hDS, BUF, 16, &type, buf, &size), "DSGetBufferInfo");
    // Only the buffer-info export refuses an all-ones size; the part info passes it on.
    size_t* const allOnes = reinterpret_cast<size_t*>(~static_cast<uintptr_t>(0));
    EXPECT_CALL(*stream, GetBufferPartInfo(BUF, 1u, 5, &type, buf, allOnes)).WillOnce(Return(kAnswer));
    ExpectAnswered(DSGetBufferPartInfo(hDS, BUF, 1, 5, &type, buf, allOnes), "DSGetBufferPartInfo");
    EXPECT_CALL(*stream, QueueBuffer(BUF)).WillOnce(Return(kAnswer));
    ExpectAnswered(DSQueueBuffer(hDS, BUF), "DSQueueBuffer");
    EXPECT_CALL(*stream, RevokeBuffer(BUF, &p1, &p2)).WillOnce(Return(kAnswer));
    ExpectAnswered(DSRevokeBuffer(hDS, BUF, &p1, &p2), "DSRevokeBuffer");
    EXPECT_CALL(*stream, StartAcquisition(0, 77u)).WillOnce(Return(kAnswer));
    ExpectAnswered(DSStartAcquisition(hDS, 0, 77), "DSStartAcquisition");
    EXPECT_CALL(*stream, StopAcquisition(1)).WillOnce(Return(kAnswer));
    ExpectAnswered(DSStopAcquisition(hDS, 1), "DSStopAcquisition");
    EXPECT_CALL(*stream, GetNumBufferParts(BUF, &parts)).WillOnce(Return(kAnswer));
    ExpectAnswered(DSGetNumBufferParts(hDS, BUF, &parts), "DSGetNumBufferParts");
    EXPECT_CALL(*stream, GetBufferChunkData(BUF, chunks, &numChunks)).WillOnce(Return(kAnswer));
    ExpectAnswered(DSGetBufferChunkData(hDS, BUF, chunks, &numChunks), "DSGetBufferChunkData");
    DEV_HANDLE parent = nullptr;
    EXPECT_EQ(DSGetParentDev(hDS, &parent), GC_ERR_SUCCESS);
    EXPECT_EQ(parent, hDev);
}

TEST_F(Forwarding, ChunkDataWithoutChunksIsNoDataOnlyWhenTheStreamSucceeded) {
    const BUFFER_HANDLE BUF = HandleMapper::MakeSpecialStreamBufferHandle(0);
    size_t numChunks = 4;
    EXPECT_CALL(*stream, GetBufferChunkData(BUF, nullptr, &numChunks))
        .WillOnce(DoAll(SetArgPointee<2>(0), Return(GC_ERR_SUCCESS)))
        .WillOnce(DoAll(SetArgPointee<2>(0), Throw(std::runtime_error("boom"))))
        .WillOnce(DoAll(SetArgPointee<2>(0), Return(GC_ERR_INVALID_BUFFER)))
        .WillOnce(DoAll(SetArgPointee<2>(2), Return(GC_ERR_SUCCESS)));
    EXPECT_EQ(DSGetBufferChunkData(hDS, BUF, nullptr, &numChunks), GC_ERR_NO_DATA);
    EXPECT_EQ(StoredCode(), GC_ERR_NO_DATA);
    EXPECT_EQ(DSGetBufferChunkData(hDS, BUF, nullptr, &numChunks), GC_ERR_ERROR);
    EXPECT_EQ(StoredCode(), GC_ERR_ERROR);
    EXPECT_EQ(DSGetBufferChunkData(hDS, BUF, nullptr, &numChunks), GC_ERR_INVALID_BUFFER);
    EXPECT_EQ(DSGetBufferChunkData(hDS, BUF, nullptr, &numChunks), GC_ERR_SUCCESS);
}

TEST_F(Forwarding, PortAndEventExports) {
    INFO_DATATYPE type = 0;
    char buf[32];
    size_t size = sizeof(buf);
    uint32_t count = 0;
    void* h = nullptr;
    Mark();
    EXPECT_CALL(*port, GetPortInfo(4, &type, nullptr, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(GCGetPortInfo(hPort, 4, &type, nullptr, &size), "GCGetPortInfo");
    EXPECT_CALL(*port, GetPortURL(nullptr, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(GCGetPortURL(hPort, nullptr, &size), "GCGetPortURL");
    EXPECT_CALL(*port, GetNumPortURLs(&count)).WillOnce(Return(kAnswer));
    ExpectAnswered(GCGetNumPortURLs(hPort, &count), "GCGetNumPortURLs");
    EXPECT_CALL(*port, GetPortURLInfo(1u, 6, &type, buf, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(GCGetPortURLInfo(hPort, 1, 6, &type, buf, &size), "GCGetPortURLInfo");
    EXPECT_CALL(*port, ReadPort(0x1000u, buf, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(GCReadPort(hPort, 0x1000, buf, &size), "GCReadPort");
    EXPECT_CALL(*port, WritePort(0x2000u, buf, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(GCWritePort(hPort, 0x2000, buf, &size), "GCWritePort");
    // A module handle is its own port and event source.
    EXPECT_CALL(*device, ReadPort(0x10u, buf, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(GCReadPort(hDev, 0x10, buf, &size), "GCReadPort on a module");
    EXPECT_CALL(*stream, Register(EVENT_NEW_BUFFER, &h)).WillOnce(Return(kAnswer));
    ExpectAnswered(GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &h), "GCRegisterEvent");
    EXPECT_CALL(*stream, Unregister(EVENT_NEW_BUFFER)).WillOnce(Return(kAnswer));
    ExpectAnswered(GCUnregisterEvent(hDS, EVENT_NEW_BUFFER), "GCUnregisterEvent");
    EXPECT_CALL(*event, GetData(buf, &size, GENTL_INFINITE)).WillOnce(Return(kAnswer));
    ExpectAnswered(EventGetData(hEvent, buf, &size, GENTL_INFINITE), "EventGetData");
    EXPECT_CALL(*event, GetInfo(1, &type, buf, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(EventGetInfo(hEvent, 1, &type, buf, &size), "EventGetInfo");
    EXPECT_CALL(*event, GetDataInfo(buf, 16u, 0, &type, nullptr, &size)).WillOnce(Return(kAnswer));
    ExpectAnswered(EventGetDataInfo(hEvent, buf, 16, 0, &type, nullptr, &size), "EventGetDataInfo");
    EXPECT_CALL(*event, Flush()).WillOnce(Return(kAnswer));
    ExpectAnswered(EventFlush(hEvent), "EventFlush");
    EXPECT_CALL(*event, Kill()).WillOnce(Return(kAnswer));
    ExpectAnswered(EventKill(hEvent), "EventKill");
}

TEST_F(Forwarding, PortAccessExceptionsBecomeAddressAndAccessCodes) {
    char buf[4];
    size_t size = sizeof(buf);
    struct Row {
        std::function<void()> thrower;
        GC_ERROR expected;
    };
    const std::vector<Row> rows = {
        {[] { throw std::invalid_argument("bad size"); }, GC_ERR_INVALID_ADDRESS},
        {[] { throw std::out_of_range("bad address"); }, GC_ERR_INVALID_ADDRESS},
        {[] { throw CRegisterMap::access_error("Register 16 is not readable."); }, GC_ERR_ACCESS_DENIED},
        {[] { throw std::runtime_error("other"); }, GC_ERR_ERROR},
        {[] { throw 42; }, GC_ERR_ERROR},
    };
    for (const Row& row : rows) {
        EXPECT_CALL(*port, ReadPort(0u, buf, &size)).WillOnce(Invoke([&](uint64_t, void*, size_t*) -> GC_ERROR {
            row.thrower();
            return GC_ERR_SUCCESS;
        }));
        EXPECT_EQ(GCReadPort(hPort, 0, buf, &size), row.expected);
        EXPECT_EQ(StoredCode(), row.expected);
        EXPECT_CALL(*port, WritePort(0u, buf, &size)).WillOnce(Invoke([&](uint64_t, const void*, size_t*) -> GC_ERROR {
            row.thrower();
            return GC_ERR_SUCCESS;
        }));
        EXPECT_EQ(GCWritePort(hPort, 0, buf, &size), row.expected);
    }
    // Outside register access an invalid argument is just a runtime failure.
    EXPECT_CALL(*port, GetNumPortURLs(_)).WillOnce(Throw(std::invalid_argument("x")));
    uint32_t count = 0;
    EXPECT_EQ(GCGetNumPortURLs(hPort, &count), GC_ERR_ERROR);
}

TEST_F(Forwarding, StackedReadStopsAtTheFirstFailureAndReportsHowFarItGot) {
    uint32_t v[4] = {0, 0, 0, 0};
    PORT_REGISTER_STACK_ENTRY e[4] = {{0, &v[0], 4}, {4, &v[1], 4}, {8, &v[2], 4}, {12, &v[3], 4}};
    EXPECT_CALL(*port, ReadPort(0u, &v[0], &e[0].Size)).WillOnce(Return(GC_ERR_SUCCESS));
    EXPECT_CALL(*port, ReadPort(4u, &v[1], &e[1].Size)).WillOnce(Return(GC_ERR_SUCCESS));
    EXPECT_CALL(*port, ReadPort(8u, &v[2], &e[2].Size)).WillOnce(Return(GC_ERR_INVALID_ADDRESS));
    size_t n = 4;
    EXPECT_EQ(GCReadPortStacked(hPort, e, &n), GC_ERR_INVALID_ADDRESS);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(StoredCode(), GC_ERR_INVALID_ADDRESS);

    EXPECT_CALL(*port, WritePort(0u, &v[0], &e[0].Size)).WillOnce(Return(GC_ERR_SUCCESS));
    EXPECT_CALL(*port, WritePort(4u, &v[1], &e[1].Size)).WillOnce(Return(GC_ERR_SUCCESS));
    EXPECT_CALL(*port, WritePort(8u, &v[2], &e[2].Size)).WillOnce(Return(GC_ERR_INVALID_ADDRESS));
    n = 4;
    EXPECT_EQ(GCWritePortStacked(hPort, e, &n), GC_ERR_INVALID_ADDRESS);
    EXPECT_EQ(n, 4u) << "a stacked write never writes the count back";
}

TEST_F(Forwarding, StackedNullEntryBufferAndExceptionsKeepTheDoneCount) {
    uint32_t v[3] = {0, 0, 0};
    PORT_REGISTER_STACK_ENTRY e[3] = {{0, &v[0], 4}, {4, &v[1], 4}, {8, nullptr, 4}};
    EXPECT_CALL(*port, ReadPort(_, _, _)).Times(2).WillRepeatedly(Return(GC_ERR_SUCCESS));
    size_t n = 3;
    EXPECT_EQ(GCReadPortStacked(hPort, e, &n), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(n, 2u);

    e[2].pBuffer = &v[2];
    EXPECT_CALL(*port, ReadPort(_, _, _))
        .WillOnce(Return(GC_ERR_SUCCESS))
        .WillOnce(Throw(CRegisterMap::access_error("Register 4 is not readable.")));
    n = 3;
    EXPECT_EQ(GCReadPortStacked(hPort, e, &n), GC_ERR_ACCESS_DENIED);
    EXPECT_EQ(n, 1u);

    n = 0;
    EXPECT_EQ(GCReadPortStacked(hPort, e, &n), GC_ERR_SUCCESS);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(GCWritePortStacked(hPort, e, &n), GC_ERR_SUCCESS);
}

TEST_F(Forwarding, StackedWriteReadsTheCountOnce) {
    uint32_t v[2] = {0, 0};
    PORT_REGISTER_STACK_ENTRY e[2] = {{0, &v[0], 4}, {4, &v[1], 4}};
    size_t n = 2;
    // A consumer that grows the count while the call runs must not make it walk further.
    EXPECT_CALL(*port, WritePort(_, _, _)).Times(2).WillRepeatedly(Invoke([&](uint64_t, const void*, size_t*) {
        n = 1000;
        return GC_ERR_SUCCESS;
    }));
    EXPECT_EQ(GCWritePortStacked(hPort, e, &n), GC_ERR_SUCCESS);
}
