// Library start-up and close, opening and closing the system, the last-error protocol.
#include "FrameFixture.h"

#include <stdexcept>
#include <thread>

using ::testing::Invoke;
using ::testing::Throw;

namespace {

GC_ERROR ReadLastError(std::string* text = nullptr) {
    GC_ERROR code = 0;
    char buf[256] = {0};
    size_t size = sizeof(buf);
    EXPECT_EQ(GCGetLastError(&code, buf, &size), GC_ERR_SUCCESS);
    if (text != nullptr) *text = buf;
    return code;
}

void MarkError() { SetLastError(GC_ERR_IO, "marker"); }

GC_ERROR RawStoredCode() {
    GC_ERROR code = 0;
    size_t size = 0;
    GetLastError(&code, nullptr, &size);
    return code;
}

boost::shared_ptr<NiceMock<MockSystem>> NewSystem(GC_ERROR initResult = GC_ERR_SUCCESS) {
    boost::shared_ptr<NiceMock<MockSystem>> s(new NiceMock<MockSystem>);
    ON_CALL(*s, Initialize()).WillByDefault(Return(initResult));
    return s;
}

}  // namespace

TEST(Library, TheLoadingThreadStartsWithNotInitialised) { EXPECT_EQ(RawStoredCode(), GC_ERR_NOT_INITIALIZED); }

TEST(Library, EveryExportBeforeInitSaysNotInitialisedAndStoresNothing) {
    MarkError();
    char buf[16];
    size_t size = sizeof(buf);
    INFO_DATATYPE type = 0;
    uint32_t count = 0;
    void* h = nullptr;
    void* x = reinterpret_cast<void*>(0x10);
    GC_ERROR code = 0;
    PORT_REGISTER_STACK_ENTRY e[1] = {{0, buf, 4}};
    size_t n = 1;
    const std::vector<std::function<GC_ERROR()>> calls = {
        [&] { return GCGetInfo(0, &type, buf, &size); },
        [&] { return GCGetLastError(&code, buf, &size); },
        [&] { return GCCloseLib(); },
        [&] { return GCReadPort(x, 0, buf, &size); },
        [&] { return GCWritePort(x, 0, buf, &size); },
        [&] { return GCGetPortURL(x, buf, &size); },
        [&] { return GCGetPortInfo(x, 0, &type, buf, &size); },
        [&] { return GCGetNumPortURLs(x, &count); },
        [&] { return GCGetPortURLInfo(x, 0, 0, &type, buf, &size); },
        [&] { return GCWritePortStacked(x, e, &n); },
        [&] { return GCRegisterEvent(x, 1, &h); },
        [&] { return GCUnregisterEvent(x, 1); },
        [&] { return EventGetData(x, buf, &size, 0); },
        [&] { return EventGetDataInfo(x, buf, 4, 0, &type, buf, &size); },
        [&] { return EventGetInfo(x, 0, &type, buf, &size); },
        [&] { return EventFlush(x); },
        [&] { return EventKill(x); },
        [&] { return TLOpen(&h); },
        [&] { return TLClose(x); },
        [&] { return TLGetInfo(x, 0, &type, buf, &size); },
        [&] { return TLGetNumInterfaces(x, &count); },
        [&] { return TLGetInterfaceID(x, 0, buf, &size); },
        [&] { return TLGetInterfaceInfo(x, "i", 0, &type, buf, &size); },
        [&] { return TLOpenInterface(x, "i", &h); },
        [&] { return TLUpdateInterfaceList(x, nullptr, 0); },
        [&] { return IFClose(x); },
        [&] { return IFGetInfo(x, 0, &type, buf, &size); },
        [&] { return IFGetNumDevices(x, &count); },
        [&] { return IFGetDeviceID(x, 0, buf, &size); },
        [&] { return IFUpdateDeviceList(x, nullptr, 0); },
        [&] { return IFGetDeviceInfo(x, "d", 0, &type, buf, &size); },
        [&] { return IFOpenDevice(x, "d", 3, &h); },
        [&] { return IFGetParentTL(x, &h); },
        [&] { return DevGetPort(x, &h); },
        [&] { return DevGetNumDataStreams(x, &count); },
        [&] { return DevGetDataStreamID(x, 0, buf, &size); },
        [&] { return DevOpenDataStream(x, "s", &h); },
        [&] { return DevGetInfo(x, 0, &type, buf, &size); },
        [&] { return DevClose(x); },
        [&] { return DevGetParentIF(x, &h); },
        [&] { return DSAnnounceBuffer(x, buf, 4, nullptr, &h); },
        [&] { return DSAllocAndAnnounceBuffer(x, 4, nullptr, &h); },
        [&] { return DSFlushQueue(x, 0); },
        [&] { return DSStartAcquisition(x, 0, 1); },
        [&] { return DSStopAcquisition(x, 0); },
        [&] { return DSGetInfo(x, 0, &type, buf, &size); },
        [&] { return DSGetBufferID(x, 0, &h); },
        [&] { return DSClose(x); },
        [&] { return DSRevokeBuffer(x, x, nullptr, nullptr); },
        [&] { return DSQueueBuffer(x, x); },
        [&] { return DSGetBufferInfo(x, x, 0, &type, buf, &size); },
        [&] { return DSGetBufferChunkData(x, x, nullptr, &size); },
        [&] { return DSGetParentDev(x, &h); },
        [&] { return DSGetNumBufferParts(x, x, &count); },
        [&] { return DSGetBufferPartInfo(x, x, 0, 0, &type, buf, &size); },
    };
    ASSERT_EQ(calls.size(), 55u);  // all but GCInitLib and GCReadPortStacked
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i](), GC_ERR_NOT_INITIALIZED) << "call " << i;
        EXPECT_EQ(RawStoredCode(), GC_ERR_IO) << "call " << i << " stored something";
    }
    n = 7;
    EXPECT_EQ(GCReadPortStacked(x, e, &n), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(RawStoredCode(), GC_ERR_IO);
}

TEST(Library, InitStoresNoErrorOnceAndASecondInitIsInUse) {
    ASSERT_EQ(GCInitLib(), GC_ERR_SUCCESS);
    std::string text;
    EXPECT_EQ(ReadLastError(&text), GC_ERR_SUCCESS);
    EXPECT_EQ(text, "No Error");
    EXPECT_EQ(GCInitLib(), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(ReadLastError(&text), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(text, "Requested resource is already in use");
    // A later init cycle does not store "No Error" again.
    ASSERT_EQ(GCCloseLib(), GC_ERR_SUCCESS);
    SetLastError(GC_ERR_IO);
    ASSERT_EQ(GCInitLib(), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadLastError(), GC_ERR_IO);
    EXPECT_EQ(GCCloseLib(), GC_ERR_SUCCESS);
    EXPECT_EQ(GCCloseLib(), GC_ERR_NOT_INITIALIZED);
}

TEST(Library, AHookThatFailsOrHasNoRecordLeavesTheLibraryUninitialised) {
    TestHooks::systemInfo = []() -> EnumerationInfoPtr { throw std::runtime_error("no"); };
    EXPECT_EQ(GCInitLib(), GC_ERR_ERROR);
    INFO_DATATYPE type = 0;
    size_t size = 0;
    EXPECT_EQ(GCGetInfo(0, &type, nullptr, &size), GC_ERR_NOT_INITIALIZED);
    // An empty record would make every later call fail; refuse the init instead.
    TestHooks::systemInfo = [] { return EnumerationInfoPtr(); };
    EXPECT_EQ(GCInitLib(), GC_ERR_ERROR);
    EXPECT_EQ(RawStoredCode(), GC_ERR_ERROR);
    EXPECT_EQ(GCGetInfo(0, &type, nullptr, &size), GC_ERR_NOT_INITIALIZED);
    TestHooks::systemInfo = nullptr;
    EXPECT_EQ(GCInitLib(), GC_ERR_SUCCESS);
    EXPECT_EQ(GCCloseLib(), GC_ERR_SUCCESS);
}

TEST(Library, GetInfoAsksTheSystemRecord) {
    boost::shared_ptr<StrictMock<MockInfo>> info(new StrictMock<MockInfo>);
    TestHooks::systemInfo = [&] { return info; };
    ASSERT_EQ(GCInitLib(), GC_ERR_SUCCESS);
    INFO_DATATYPE type = 0;
    size_t size = 0;
    EXPECT_EQ(GCGetInfo(0, nullptr, nullptr, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(GCGetInfo(0, &type, nullptr, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_CALL(*info, GetInfo(1000, &type, nullptr, &size)).WillOnce(Return(GC_ERR_NOT_IMPLEMENTED));
    EXPECT_EQ(GCGetInfo(1000, &type, nullptr, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(RawStoredCode(), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(GCCloseLib(), GC_ERR_SUCCESS);
    TestHooks::systemInfo = nullptr;
}

TEST(Library, OpenCloseAndReopenTheSystem) {
    auto first = NewSystem();
    TestHooks::createSystem = [&](EnumerationInfoPtr) { return SystemPtrT(first); };
    ASSERT_EQ(GCInitLib(), GC_ERR_SUCCESS);
    TL_HANDLE h1 = nullptr;
    EXPECT_CALL(*first, SetGenTLModuleHandle(reinterpret_cast<void*>(0x10)));
    ASSERT_EQ(TLOpen(&h1), GC_ERR_SUCCESS);
    EXPECT_EQ(h1, reinterpret_cast<void*>(0x10)) << "the first handle of a process";
    TL_HANDLE h2 = nullptr;
    EXPECT_EQ(TLOpen(&h2), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(h2, nullptr);
    EXPECT_EQ(TLOpen(nullptr), GC_ERR_RESOURCE_IN_USE);
    EXPECT_CALL(*first, Destroy());
    ASSERT_EQ(TLClose(h1), GC_ERR_SUCCESS);
    EXPECT_FALSE(HandleMapper::LookUpSystem(h1));
    auto second = NewSystem();
    TestHooks::createSystem = [&](EnumerationInfoPtr) { return SystemPtrT(second); };
    ASSERT_EQ(TLOpen(&h2), GC_ERR_SUCCESS);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(TLClose(h1), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(GCCloseLib(), GC_ERR_SUCCESS);
    TestHooks::createSystem = nullptr;
}

TEST(Library, AFailedOpenEntersNothingAndCanBeRetried) {
    ASSERT_EQ(GCInitLib(), GC_ERR_SUCCESS);
    auto failing = NewSystem(GC_ERR_IO);
    TestHooks::createSystem = [&](EnumerationInfoPtr) { return SystemPtrT(failing); };
    TL_HANDLE h = nullptr;
    EXPECT_CALL(*failing, SetGenTLModuleHandle(_)).Times(0);
    EXPECT_EQ(TLOpen(&h), GC_ERR_IO);
    EXPECT_EQ(RawStoredCode(), GC_ERR_IO);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(HandleMapper::Instance()->GetHandleCount(), 0u);
    TestHooks::createSystem = [](EnumerationInfoPtr) -> SystemPtrT { throw std::runtime_error("factory"); };
    EXPECT_EQ(TLOpen(&h), GC_ERR_ERROR);
    auto good = NewSystem();
    TestHooks::createSystem = [&](EnumerationInfoPtr) { return SystemPtrT(good); };
    EXPECT_EQ(TLOpen(&h), GC_ERR_SUCCESS);
    EXPECT_EQ(GCCloseLib(), GC_ERR_SUCCESS);
    TestHooks::createSystem = nullptr;
}

TEST(Library, CloseAlwaysRemovesTheSystemEvenWhenDestroyThrows) {
    ASSERT_EQ(GCInitLib(), GC_ERR_SUCCESS);
    auto system = NewSystem();
    TestHooks::createSystem = [&](EnumerationInfoPtr) { return SystemPtrT(system); };
    TL_HANDLE h = nullptr;
    ASSERT_EQ(TLOpen(&h), GC_ERR_SUCCESS);
    EXPECT_CALL(*system, Destroy()).WillOnce(Throw(std::runtime_error("teardown")));
    EXPECT_EQ(TLClose(h), GC_ERR_ERROR);
    EXPECT_FALSE(HandleMapper::LookUpSystem(h));
    auto next = NewSystem();
    TestHooks::createSystem = [&](EnumerationInfoPtr) { return SystemPtrT(next); };
    EXPECT_EQ(TLOpen(&h), GC_ERR_SUCCESS);
    EXPECT_EQ(GCCloseLib(), GC_ERR_SUCCESS);
    TestHooks::createSystem = nullptr;
}

TEST(Library, CloseLibClosesTheOpenSystemAndForgetsEveryHandle) {
    ASSERT_EQ(GCInitLib(), GC_ERR_SUCCESS);
    auto system = NewSystem();
    TestHooks::createSystem = [&](EnumerationInfoPtr) { return SystemPtrT(system); };
    TL_HANDLE h = nullptr;
    ASSERT_EQ(TLOpen(&h), GC_ERR_SUCCESS);
    boost::shared_ptr<NiceMock<MockInterface>> iface(new NiceMock<MockInterface>);
    const IF_HANDLE hIF = HandleMapper::AddInterface(iface);
    EXPECT_CALL(*system, Destroy());
    ASSERT_EQ(GCCloseLib(), GC_ERR_SUCCESS);
    ::testing::Mock::VerifyAndClearExpectations(system.get());
    EXPECT_EQ(iface.use_count(), 1) << "the table released its reference";
    auto next = NewSystem();
    TestHooks::createSystem = [&](EnumerationInfoPtr) { return SystemPtrT(next); };
    ASSERT_EQ(GCInitLib(), GC_ERR_SUCCESS);
    TL_HANDLE h2 = nullptr;
    ASSERT_EQ(TLOpen(&h2), GC_ERR_SUCCESS);
    EXPECT_GT(reinterpret_cast<uintptr_t>(h2), reinterpret_cast<uintptr_t>(hIF));
    uint32_t count = 0;
    EXPECT_EQ(IFGetNumDevices(hIF, &count), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(TLClose(h), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(GCCloseLib(), GC_ERR_SUCCESS);
    TestHooks::createSystem = nullptr;
}

TEST(Library, CloseLibForgetsTheSystemEvenWhenItsCloseFails) {
    ASSERT_EQ(GCInitLib(), GC_ERR_SUCCESS);
    auto system = NewSystem();
    TestHooks::createSystem = [&](EnumerationInfoPtr) { return SystemPtrT(system); };
    TL_HANDLE h = nullptr;
    ASSERT_EQ(TLOpen(&h), GC_ERR_SUCCESS);
    // The table lost the system: the close that GCCloseLib runs fails.
    HandleMapper::RemoveSystem(h);
    ASSERT_EQ(TLClose(h), GC_ERR_INVALID_HANDLE);
    ASSERT_EQ(GCCloseLib(), GC_ERR_SUCCESS);
    auto next = NewSystem();
    TestHooks::createSystem = [&](EnumerationInfoPtr) { return SystemPtrT(next); };
    ASSERT_EQ(GCInitLib(), GC_ERR_SUCCESS);
    TL_HANDLE h2 = nullptr;
    EXPECT_EQ(TLOpen(&h2), GC_ERR_SUCCESS) << "the failed close left the system handle behind";
    EXPECT_NE(h2, nullptr);
    EXPECT_EQ(GCCloseLib(), GC_ERR_SUCCESS);
    TestHooks::createSystem = nullptr;
}

class LastErrorProtocol : public FrameFixture {};

TEST_F(LastErrorProtocol, DetailedMessagesPassThroughTheFrame) {
    uint32_t count = 0;
    EXPECT_CALL(*system, TLGetNumInterfaces(&count)).WillOnce(Invoke([](uint32_t*) {
        SetLastError(GC_ERR_IO, "camera did not answer");
        return cLastErrorAlreadySet;
    }));
    EXPECT_EQ(TLGetNumInterfaces(hTL, &count), cLastErrorAlreadySet);
    std::string text;
    EXPECT_EQ(ReadLastError(&text), GC_ERR_IO);
    EXPECT_EQ(text, "camera did not answer");
}

TEST_F(LastErrorProtocol, AClaimedDetailThatWasNeverStoredBecomesAGenericError) {
    uint32_t count = 0;
    SetLastError(GC_ERR_SUCCESS, "No Error");
    EXPECT_CALL(*system, TLGetNumInterfaces(&count)).WillOnce(Return(cLastErrorAlreadySet));
    EXPECT_EQ(TLGetNumInterfaces(hTL, &count), cLastErrorAlreadySet);
    std::string text;
    EXPECT_EQ(ReadLastError(&text), GC_ERR_ERROR);
    EXPECT_NE(text, "No Error");
    // An older failure must not be reported as this call's either.
    SetLastError(GC_ERR_TIMEOUT);
    EXPECT_CALL(*system, TLGetNumInterfaces(&count)).WillOnce(Return(cLastErrorAlreadySet));
    EXPECT_EQ(TLGetNumInterfaces(hTL, &count), cLastErrorAlreadySet);
    EXPECT_EQ(ReadLastError(), GC_ERR_ERROR);
}

TEST_F(LastErrorProtocol, ExceptionsBecomeUnspecifiedRuntimeErrors) {
    uint32_t count = 0;
    EXPECT_CALL(*system, TLGetNumInterfaces(&count)).WillOnce(Throw(std::runtime_error("x"))).WillOnce(Throw(7));
    EXPECT_EQ(TLGetNumInterfaces(hTL, &count), GC_ERR_ERROR);
    std::string text;
    EXPECT_EQ(ReadLastError(&text), GC_ERR_ERROR);
    EXPECT_EQ(text, "Unspecified runtime error");
    EXPECT_EQ(TLGetNumInterfaces(hTL, &count), GC_ERR_ERROR);
}

TEST_F(LastErrorProtocol, PositiveResultsAreReturnedButNeverStored) {
    uint32_t count = 0;
    Mark();
    EXPECT_CALL(*system, TLGetNumInterfaces(&count)).WillOnce(Return(5));
    EXPECT_EQ(TLGetNumInterfaces(hTL, &count), 5);
    EXPECT_EQ(StoredCode(), GC_ERR_IO);
}

TEST_F(LastErrorProtocol, ReadingTheLastErrorNeverChangesIt) {
    Mark();
    size_t size = 0;
    GC_ERROR code = 0;
    EXPECT_EQ(GCGetLastError(nullptr, nullptr, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(GCGetLastError(&code, nullptr, nullptr), GC_ERR_INVALID_PARAMETER);
    char small[4];
    size = sizeof(small);
    EXPECT_EQ(GCGetLastError(&code, small, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(StoredCode(), GC_ERR_IO);
    EXPECT_EQ(StoredText(), "marker");
}

TEST_F(LastErrorProtocol, EachThreadHasItsOwnLastError) {
    Mark();
    GC_ERROR other = 1;
    std::thread t([&] {
        other = StoredCode();
        SetLastError(GC_ERR_TIMEOUT);
    });
    t.join();
    EXPECT_EQ(other, GC_ERR_SUCCESS);
    EXPECT_EQ(StoredCode(), GC_ERR_IO);
}
