#pragma once
// An in-process emulator on loopback and a control channel to it.

#include "Emulator.h"
#include "gxapi/CControlChannel.h"
#include "gxapi/ControlChannel.h"
#include "gxapi/GvcpTypes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace gxtest {
inline gevemu::EmulatorConfig LoopbackConfig() {
    gevemu::EmulatorConfig config;
    config.bindAddress = "127.0.0.1";
    config.port = 0;
    config.subnetMask = "255.0.0.0";
    return config;
}

// Counts surprise-removal notifications.
class RemovalCounter : public Gx::ControlChannel::SurpriseRemovalCallback {
public:
    void OnSurpriseRemoval() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        m_cond.notify_all();
    }
    bool WaitFor(int count, int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_count >= count; });
    }
    int Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_count = 0;
};

// Owns one reference of a channel and destroys it at the end.
struct ChannelHandle {
    Gx::ControlChannel* channel = nullptr;
    ~ChannelHandle() { Reset(); }
    void Reset() {
        if (channel) {
            channel->RegisterSurpriseRemovalCallback(nullptr);
            channel->Destroy();
        }
        channel = nullptr;
    }
    GxImp::CControlChannel* Imp() { return static_cast<GxImp::CControlChannel*>(channel); }
    Gx::ControlChannel* operator->() { return channel; }
};

class EmulatorTest : public testing::Test {
protected:
    void StartEmulator(const gevemu::EmulatorConfig& config = LoopbackConfig()) {
        emulator = std::make_unique<gevemu::Emulator>(config);
        std::string error;
        ASSERT_TRUE(emulator->Start(&error)) << error;
        address = emulator->Address();
    }
    GXSTATUS Open(ChannelHandle& handle, uint32_t access, uint32_t heartbeat = 60000) {
        return Gx::ControlChannel::Create(reinterpret_cast<const sockaddr*>(&address), access, heartbeat,
                                          &handle.channel);
    }
    void Faults(const std::string& script) {
        std::string error;
        ASSERT_TRUE(emulator->ReplaceFaults(script, &error)) << error;
    }
    size_t CountRequests(uint16_t command) {
        size_t n = 0;
        for (const gevemu::RequestRecord& r : emulator->Requests()) n += r.command == command;
        return n;
    }

    std::unique_ptr<gevemu::Emulator> emulator;
    sockaddr_in address{};
};
}  // namespace gxtest
