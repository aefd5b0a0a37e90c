// A fake system entered in the handle table, with register helpers over IPort.
#ifndef TESTS_FRAMEWORK_MODULEFIXTURE_H
#define TESTS_FRAMEWORK_MODULEFIXTURE_H

#include "FakeProducer.h"

#include <GenTLProducerBase/HandleMapper.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

inline uint32_t Read32(IPort& port, uint64_t address) {
    uint32_t v = 0;
    size_t size = 4;
    EXPECT_EQ(GC_ERR_SUCCESS, port.ReadPort(address, &v, &size));
    return v;
}

inline void Write32(IPort& port, uint64_t address, uint32_t v) {
    size_t size = 4;
    EXPECT_EQ(GC_ERR_SUCCESS, port.WritePort(address, &v, &size));
}

inline std::string ReadText(IPort& port, uint64_t address, size_t length) {
    std::vector<char> text(length + 1, 0);
    size_t size = length;
    EXPECT_EQ(GC_ERR_SUCCESS, port.ReadPort(address, text.data(), &size));
    return std::string(text.data());
}

class ModuleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_baseHandles = HandleMapper::Instance()->GetHandleCount();
        system.reset(new fake::CFakeSystem(fake::MakeSystemInfo()));
        ASSERT_EQ(GC_ERR_SUCCESS, system->Initialize());
        hSystem = HandleMapper::AddSystem(system);
        system->SetGenTLModuleHandle(hSystem);
    }
    void TearDown() override {
        system->Destroy();
        system.reset();
        EXPECT_EQ(m_baseHandles, HandleMapper::Instance()->GetHandleCount()) << "handles left in the table";
    }

    boost::shared_ptr<fake::CFakeInterface> OpenInterface(const char* id) {
        IF_HANDLE h = nullptr;
        EXPECT_EQ(GC_ERR_SUCCESS, system->TLOpenInterface(id, &h));
        return boost::dynamic_pointer_cast<fake::CFakeInterface>(HandleMapper::LookUpInterface(h));
    }

    boost::shared_ptr<fake::CFakeDevice> OpenDevice(fake::CFakeInterface& iface, const char* id,
                                                    DEVICE_ACCESS_FLAGS flags = DEVICE_ACCESS_CONTROL) {
        DEV_HANDLE h = nullptr;
        EXPECT_EQ(GC_ERR_SUCCESS, iface.IFOpenDevice(id, flags, &h));
        return boost::dynamic_pointer_cast<fake::CFakeDevice>(HandleMapper::LookUpDevice(h));
    }

    boost::shared_ptr<fake::CFakeStream> OpenStream(fake::CFakeDevice& device) {
        DS_HANDLE h = nullptr;
        EXPECT_EQ(GC_ERR_SUCCESS, device.DevOpenDataStream("Stream0", &h));
        return boost::dynamic_pointer_cast<fake::CFakeStream>(HandleMapper::LookUpStream(h));
    }

    boost::shared_ptr<fake::CFakeSystem> system;
    GenTLHandle_t hSystem = nullptr;

private:
    size_t m_baseHandles = 0;
};

#endif
