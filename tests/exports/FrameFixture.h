// An initialised library with an open mock system and one mock module of every kind
// entered in the handle table.
#ifndef TESTS_EXPORTS_FRAMEFIXTURE_H
#define TESTS_EXPORTS_FRAMEFIXTURE_H

#include "MockModules.h"

#include <GenTLProducerBase/HandleMapper.h>
#include <GenTLProducerBase/LastError.h>

#include <gtest/gtest.h>

#include <string>

using ::testing::_;
using ::testing::AnyNumber;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrictMock;

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        system.reset(new StrictMock<MockSystem>);
        EXPECT_CALL(*system, Initialize()).WillRepeatedly(Return(GC_ERR_SUCCESS));
        EXPECT_CALL(*system, SetGenTLModuleHandle(_)).Times(AnyNumber());
        EXPECT_CALL(*system, Destroy()).Times(AnyNumber());
        TestHooks::createSystem = [this](EnumerationInfoPtr) { return SystemPtrT(system); };
        ASSERT_EQ(GCInitLib(), GC_ERR_SUCCESS);
        ASSERT_EQ(TLOpen(&hTL), GC_ERR_SUCCESS);

        iface.reset(new StrictMock<MockInterface>);
        hIF = HandleMapper::AddInterface(iface);
        EXPECT_CALL(*iface, GetParentModuleHandle()).WillRepeatedly(Return(hTL));
        EXPECT_CALL(*iface, GetIdentifier()).WillRepeatedly(Return(std::string("if0")));

        device.reset(new StrictMock<MockDevice>);
        hDev = HandleMapper::AddDevice(device);
        EXPECT_CALL(*device, GetParentModuleHandle()).WillRepeatedly(Return(hIF));
        EXPECT_CALL(*device, GetIdentifier()).WillRepeatedly(Return(std::string("dev0")));

        stream.reset(new StrictMock<MockStream>);
        hDS = HandleMapper::AddStream(stream);
        EXPECT_CALL(*stream, GetParentModuleHandle()).WillRepeatedly(Return(hDev));
        EXPECT_CALL(*stream, GetIdentifier()).WillRepeatedly(Return(std::string("ds0")));

        port.reset(new StrictMock<MockPort>);
        hPort = HandleMapper::AddPort(port);
        event.reset(new StrictMock<MockEvent>);
        hEvent = HandleMapper::AddEvent(event);
    }

    void TearDown() override {
        GCCloseLib();
        TestHooks::createSystem = nullptr;
    }

    // Leaves a marker as the thread's last error so a test can tell whether a call stored.
    static void Mark() { SetLastError(GC_ERR_IO, "marker"); }
    static GC_ERROR StoredCode() {
        GC_ERROR code = 0;
        size_t size = 0;
        GetLastError(&code, nullptr, &size);
        return code;
    }
    static std::string StoredText() {
        GC_ERROR code = 0;
        char text[512] = {0};
        size_t size = sizeof(text);
        GetLastError(&code, text, &size);
        return text;
    }

    boost::shared_ptr<StrictMock<MockSystem>> system;
    boost::shared_ptr<StrictMock<MockInterface>> iface;
    boost::shared_ptr<StrictMock<MockDevice>> device;
    boost::shared_ptr<StrictMock<MockStream>> stream;
    boost::shared_ptr<StrictMock<MockPort>> port;
    boost::shared_ptr<StrictMock<MockEvent>> event;
    TL_HANDLE hTL = nullptr;
    IF_HANDLE hIF = nullptr;
    DEV_HANDLE hDev = nullptr;
    DS_HANDLE hDS = nullptr;
    PORT_HANDLE hPort = nullptr;
    EVENT_HANDLE hEvent = nullptr;
};

#endif
