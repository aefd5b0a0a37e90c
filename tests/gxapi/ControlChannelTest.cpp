// Control channel against the in-process emulator on loopback.
#include "EmulatorFixture.h"

#include "gxapi/GxSocket.h"
#include "gxapi/GxStatus.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <unistd.h>

namespace {
using namespace gxtest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

uint32_t ReadOne(Gx::ControlChannel* channel, uint32_t address, GXSTATUS* status) {
    uint32_t value = 0;
    *status = channel->ReadReg(&address, &value, 1);
    return value;
}

// --- acknowledge validation ------------------------------------------------

std::string FaultName(const char* faults) {
    std::string name = *faults ? faults : "none";
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

struct AckCase {
    const char* faults;
    GXSTATUS expected;
    bool disconnected;
    int requests;  // READREG datagrams the emulator saw; -1: not checked
};

void PrintTo(const AckCase& c, std::ostream* os) { *os << '"' << c.faults << '"'; }

class AckValidation : public EmulatorTest, public testing::WithParamInterface<AckCase> {};

TEST_P(AckValidation, ReadRegisterUnderFault) {
    const AckCase& c = GetParam();
    StartEmulator();
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS), 0u);
    RemovalCounter removals;
    handle->RegisterSurpriseRemovalCallback(&removals);
    const size_t before = CountRequests(0x0080);
    Faults(c.faults);

    GXSTATUS status = 0;
    const uint32_t value = ReadOne(handle.channel, gevemu::kRegWidth, &status);
    EXPECT_EQ(status, c.expected) << std::hex << status;
    if (status == 0) {
        EXPECT_EQ(value, 640u);
    }
    EXPECT_EQ(handle.Imp()->IsDisconnected(), c.disconnected);
    if (c.requests >= 0) {
        EXPECT_EQ(CountRequests(0x0080) - before, size_t(c.requests));
    }
    if (c.disconnected) {
        EXPECT_TRUE(removals.WaitFor(1, 2000));
        const size_t readsBefore = CountRequests(0x0080);
        EXPECT_EQ(ReadOne(handle.channel, gevemu::kRegWidth, &status), 0u);
        EXPECT_EQ(status, GX_E_DISCONNECTED);
        EXPECT_EQ(CountRequests(0x0080), readsBefore);  // no exchange with the device
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(removals.Count(), 1);
    } else {
        // The channel stays in step: the next transaction gets its own answer.
        Faults("");
        EXPECT_EQ(ReadOne(handle.channel, gevemu::kRegHeight, &status), 480u);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(removals.Count(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AckValidation,
    testing::Values(
        AckCase{"", 0, false, 1}, AckCase{"drop@1", 0, false, 2},  // retried, answered from the stored ack
        AckCase{"drop@1-2", 0, false, 3}, AckCase{"drop@1-3", GX_E_GEV_NO_MSG, true, 3},  // 3 attempts, then lost
        AckCase{"delay@1:80", 0, false, 1}, AckCase{"delay@1:300", 0, false, 2},  // late first ack still matches
        AckCase{"dup@1", 0, false, 1}, AckCase{"wrong-id@1", GX_E_UNEXPECTED_RESPONSE, false, 1},
        AckCase{"stale-id@1", 0, false, 1},  // outdated ack skipped
        AckCase{"foreign@1", 0, false, 1},   // from another port: a stray
        // Malformed answers from the camera's port are dropped; the retry gets the stored ack.
        AckCase{"short@1:4", 0, false, 2}, AckCase{"short@1:10", 0, false, 2}, AckCase{"bad-code@1:0x83", 0, false, 2},
        AckCase{"short@1-3:4", GX_E_GEV_NO_MSG, true, 3},
        AckCase{"junk@1:3", 0, false, 1},  // the right ack follows within the deadline
        AckCase{"junk@1:2 drop@1", 0, false, 2}, AckCase{"status@1:0x8003", GX_E_GEV_INVALID_ADDRESS, false, 1},
        // A denied register while the privilege register still shows ours: that call's
        // error only (the second read is the privilege check).
        AckCase{"status@1:0x8006", GX_E_GEV_ACCESS_DENIED, false, 2},
        AckCase{"status@1-2:0x8006", GX_E_GEV_ACCESS_DENIED, true, 2},  // privilege read denied too
        AckCase{"flood@1:200", 0, false, 1}, AckCase{"silence@1", GX_E_GEV_NO_MSG, true, -1}),
    [](const testing::TestParamInfo<AckCase>& info) { return FaultName(info.param.faults); });

TEST_F(EmulatorTest, MalformedAcknowledgesAreDroppedAndCounted) {
    StartEmulator();
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS), 0u);
    const size_t before = CountRequests(0x0080);
    Faults("junk@1:6 junk@2:1");
    const auto start = Clock::now();
    GXSTATUS status = 0;
    EXPECT_EQ(ReadOne(handle.channel, gevemu::kRegWidth, &status), 640u);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(ReadOne(handle.channel, gevemu::kRegHeight, &status), 480u);
    EXPECT_EQ(status, 0u);
    EXPECT_LT(ElapsedMs(start), 180) << "no request waited for a retry";
    EXPECT_EQ(CountRequests(0x0080) - before, 2u);
    uint32_t dropped = 0;
    size_t length = 0;
    ASSERT_EQ(handle->GetProperty(Gx::ControlChannel::StatisticDroppedAckCount, &dropped, sizeof dropped, &length), 0u);
    EXPECT_EQ(dropped, 7u);
    EXPECT_FALSE(handle.Imp()->IsDisconnected());
}

// The camera dropped our privilege (its register shows none): a denied command ends the session.
TEST_F(EmulatorTest, DeniedCommandAfterThePrivilegeWasTakenLosesTheDevice) {
    StartEmulator();
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS), 0u);
    RemovalCounter removals;
    handle->RegisterSurpriseRemovalCallback(&removals);
    emulator->SetRegister(GEV_REG_CCP, 0);
    Faults("status@1:0x8006");
    const uint32_t address = gevemu::kScratchBase;
    const uint32_t value = 7;
    EXPECT_EQ(handle->WriteReg(&address, &value, 1), GX_E_GEV_ACCESS_DENIED);
    EXPECT_TRUE(removals.WaitFor(1, 2000));
    EXPECT_TRUE(handle.Imp()->IsDisconnected());
}

// A locked register answers access denied again and again; the session and heartbeat go on.
TEST_F(EmulatorTest, LockedRegisterKeepsTheSession) {
    StartEmulator();
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS), 0u);
    RemovalCounter removals;
    handle->RegisterSurpriseRemovalCallback(&removals);
    const uint32_t address = gevemu::kScratchBase;
    const uint32_t value = 7;
    for (int i = 0; i < 5; ++i) {
        Faults("status@1:0x8006");
        EXPECT_EQ(handle->WriteReg(&address, &value, 1), GX_E_GEV_ACCESS_DENIED) << i;
    }
    Faults("");
    EXPECT_FALSE(handle.Imp()->IsDisconnected());
    EXPECT_EQ(removals.Count(), 0);
    EXPECT_EQ(handle->WriteReg(&address, &value, 1), 0u);
    EXPECT_EQ(emulator->Register(gevemu::kScratchBase), 7u);
    EXPECT_EQ(emulator->Register(GEV_REG_CCP), 2u);
    EXPECT_EQ(emulator->ControlDropCount(), 0u);
}

// --- privilege -------------------------------------------------------------

TEST_F(EmulatorTest, OpensWithEachPrivilege) {
    StartEmulator();
    const struct {
        uint32_t access;
        uint32_t ccp;
    } cases[] = {{0, 0}, {GEV_EXCLUSIVE_CONTROL_ACCESS, 1}, {GEV_CONTROL_ACCESS, 2}};
    for (const auto& c : cases) {
        ChannelHandle handle;
        ASSERT_EQ(Open(handle, c.access), 0u) << c.access;
        EXPECT_EQ(emulator->Register(GEV_REG_CCP), c.ccp);
        EXPECT_EQ(handle.Imp()->GetAccessFlags(), c.access);
        EXPECT_EQ(handle.Imp()->GetDeviceMode() >> 31, 1u);  // big-endian device
        EXPECT_EQ(handle.Imp()->GetGvcpCapabilities(), 0xC0000007u);
        handle.Reset();
        EXPECT_EQ(emulator->Register(GEV_REG_CCP), 0u) << "close must give the privilege back";
    }
    EXPECT_EQ(emulator->ControlDropCount(), 0u);
}

TEST_F(EmulatorTest, DeniedWriteOnReadOnlyChannelIsOnlyThatCallsError) {
    StartEmulator();
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, 0), 0u);
    RemovalCounter removals;
    handle->RegisterSurpriseRemovalCallback(&removals);
    const uint32_t address = gevemu::kRegWidth;
    const uint32_t value = 320;
    EXPECT_EQ(handle->WriteReg(&address, &value, 1), GX_E_GEV_ACCESS_DENIED);
    EXPECT_FALSE(handle.Imp()->IsDisconnected());
    GXSTATUS status = 0;
    EXPECT_EQ(ReadOne(handle.channel, gevemu::kRegWidth, &status), 640u);
    EXPECT_EQ(status, 0u);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(removals.Count(), 0);
}

TEST_F(EmulatorTest, ExclusiveAccessKeepsOthersOut) {
    StartEmulator();
    ChannelHandle owner;
    ASSERT_EQ(Open(owner, GEV_EXCLUSIVE_CONTROL_ACCESS), 0u);
    ChannelHandle other;
    EXPECT_EQ(Open(other, GEV_CONTROL_ACCESS), GX_E_GEV_ACCESS_DENIED);
    EXPECT_EQ(other.channel, nullptr);
    EXPECT_EQ(Open(other, 0), GX_E_GEV_ACCESS_DENIED);  // exclusive: no reads either
    EXPECT_EQ(emulator->Register(GEV_REG_CCP), 1u);
    owner.Reset();
    ASSERT_EQ(Open(other, GEV_CONTROL_ACCESS), 0u);
}

TEST_F(EmulatorTest, ControlAccessAllowsMonitors) {
    StartEmulator();
    ChannelHandle owner;
    ASSERT_EQ(Open(owner, GEV_CONTROL_ACCESS), 0u);
    ChannelHandle monitor;
    ASSERT_EQ(Open(monitor, 0), 0u);
    GXSTATUS status = 0;
    EXPECT_EQ(ReadOne(monitor.channel, gevemu::kRegHeight, &status), 480u);
    EXPECT_EQ(status, 0u);
    monitor.Reset();
    EXPECT_EQ(emulator->Register(GEV_REG_CCP), 2u) << "a monitor's close must not touch the privilege";
}

struct FailedOpenCase {
    const char* faults;  // request 1 is the privilege write, 2 the device mode read
    GXSTATUS expected;
};

void PrintTo(const FailedOpenCase& c, std::ostream* os) { *os << '"' << c.faults << '"'; }

class FailedOpen : public EmulatorTest, public testing::WithParamInterface<FailedOpenCase> {};

TEST_P(FailedOpen, GivesThePrivilegeBack) {
    gevemu::EmulatorConfig config = LoopbackConfig();
    config.faults = GetParam().faults;
    StartEmulator(config);
    ChannelHandle handle;
    EXPECT_EQ(Open(handle, GEV_EXCLUSIVE_CONTROL_ACCESS), GetParam().expected);
    EXPECT_EQ(handle.channel, nullptr);
    EXPECT_EQ(emulator->Register(GEV_REG_CCP), 0u);
    // Nobody holds the device now: a new channel takes it at once.
    Faults("");
    ChannelHandle next;
    EXPECT_EQ(Open(next, GEV_EXCLUSIVE_CONTROL_ACCESS), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, FailedOpen,
                         testing::Values(FailedOpenCase{"drop@2-4", GX_E_GEV_NO_MSG},
                                         FailedOpenCase{"status@2:0x8003", GX_E_GEV_INVALID_ADDRESS},
                                         FailedOpenCase{"status@3:0x8002", GX_E_GEV_INVALID_PARAMETER},
                                         FailedOpenCase{"drop@1-3", GX_E_GEV_NO_MSG}),  // privilege write unanswered
                         [](const testing::TestParamInfo<FailedOpenCase>& info) {
                             return FaultName(info.param.faults);
                         });

TEST_F(EmulatorTest, AckIdWrapsAsOutdated) {
    // The first request has id 1; an acknowledge with id 0xFFFF (1 - 65535 is
    // positive as a signed 16-bit number) is outdated and skipped.
    gevemu::EmulatorConfig config = LoopbackConfig();
    config.faults = "stale-id@1";
    StartEmulator(config);
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS), 0u);
    EXPECT_EQ(emulator->Requests().front().requestId, 1);
    EXPECT_EQ(CountRequests(0x0082), 2u);  // the privilege and the heartbeat timeout, no retry
}

TEST_F(EmulatorTest, RejectsBadArguments) {
    StartEmulator();
    Gx::ControlChannel* channel = nullptr;
    EXPECT_EQ(Gx::ControlChannel::Create(reinterpret_cast<const sockaddr*>(&address), 0, 499, &channel),
              GX_E_HEARTBEAT_TOO_SMALL);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    EXPECT_EQ(Gx::ControlChannel::Create(reinterpret_cast<const sockaddr*>(&v6), 0, &channel), GX_E_IPV4_ONLY);
    EXPECT_EQ(channel, nullptr);
    EXPECT_EQ(Gx::ControlChannel::Create(reinterpret_cast<const sockaddr*>(&address), 0, nullptr),
              GX_E_INVALID_PARAMETER);
}

// --- registers and memory --------------------------------------------------

TEST_F(EmulatorTest, RegisterChunkingWithConcatenation) {
    StartEmulator();
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS), 0u);
    std::vector<uint32_t> addresses(300);
    std::vector<uint32_t> values(300);
    for (size_t i = 0; i < 300; ++i) {
        addresses[i] = gevemu::kScratchBase + 4 * uint32_t(i);
        values[i] = 0x1000 + uint32_t(i);
    }
    const size_t writesBefore = CountRequests(0x0082);
    EXPECT_EQ(handle->WriteReg(addresses.data(), values.data(), 300), 0u);
    EXPECT_EQ(CountRequests(0x0082) - writesBefore, 5u);  // 67 * 4 + 32
    const auto before = emulator->Requests().size();
    std::vector<uint32_t> back(300);
    EXPECT_EQ(handle->ReadReg(addresses.data(), back.data(), 300), 0u);
    EXPECT_EQ(back, values);
    const auto requests = emulator->Requests();
    std::vector<uint32_t> firstAddresses;
    for (size_t i = before; i < requests.size(); ++i)
        if (requests[i].command == 0x0080) firstAddresses.push_back(requests[i].firstAddress);
    EXPECT_EQ(firstAddresses, (std::vector<uint32_t>{gevemu::kScratchBase, gevemu::kScratchBase + 4 * 135,
                                                     gevemu::kScratchBase + 4 * 270}));
}

TEST_F(EmulatorTest, RegisterChunkingWithoutConcatenation) {
    gevemu::EmulatorConfig config = LoopbackConfig();
    config.capabilities = 0xC0000006;  // no concatenation
    StartEmulator(config);
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS), 0u);
    const uint32_t addresses[] = {gevemu::kRegWidth, gevemu::kRegHeight, gevemu::kRegPixelFormat,
                                  gevemu::kRegPayloadSize};
    uint32_t values[4] = {};
    const size_t before = CountRequests(0x0080);
    EXPECT_EQ(handle->ReadReg(addresses, values, 4), 0u);
    EXPECT_EQ(CountRequests(0x0080) - before, 4u);
    EXPECT_EQ(values[0], 640u);
    EXPECT_EQ(values[3], 640u * 480u);
}

TEST_F(EmulatorTest, ReadMemorySplitsIntoChunksAndKeepsBytes) {
    StartEmulator();
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, 0), 0u);
    std::ifstream file(EMULATOR_XML_PATH, std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(xml.size(), 2048u);
    std::vector<char> data(2048);
    const size_t before = CountRequests(0x0084);
    EXPECT_EQ(handle->ReadMem(gevemu::kXmlBase, data.data(), data.size()), 0u);
    EXPECT_EQ(CountRequests(0x0084) - before, 4u);  // 536 * 3 + 440
    EXPECT_EQ(std::string(data.begin(), data.end()), xml.substr(0, 2048));

    char url[512] = {};
    EXPECT_EQ(handle->ReadMem(0x0200, url, sizeof url), 0u);
    EXPECT_EQ(std::string(url).rfind("Local:EmulatorCamera.xml;100000;", 0), 0u) << url;
    EXPECT_EQ(handle->ReadMem(0x5000, url, 8), GX_E_GEV_INVALID_ADDRESS);
}

TEST_F(EmulatorTest, WriteMemoryNative) {
    StartEmulator();
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS), 0u);
    std::vector<uint8_t> pattern(1000);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 7 + 1);
    const size_t before = CountRequests(0x0086);
    EXPECT_EQ(handle->WriteMem(gevemu::kScratchBase, pattern.data(), pattern.size()), 0u);
    EXPECT_EQ(CountRequests(0x0086) - before, 2u);
    std::vector<uint8_t> back(pattern.size());
    EXPECT_EQ(handle->ReadMem(gevemu::kScratchBase, back.data(), back.size()), 0u);
    EXPECT_EQ(back, pattern);
}

TEST_F(EmulatorTest, WriteMemoryEmulatedOverRegisters) {
    gevemu::EmulatorConfig config = LoopbackConfig();
    config.capabilities = 0xC0000005;  // concatenation, no WRITEMEM
    StartEmulator(config);
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS), 0u);
    std::vector<uint8_t> pattern(1000);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(255 - i);
    const size_t before = CountRequests(0x0082);
    EXPECT_EQ(handle->WriteMem(gevemu::kScratchBase, pattern.data(), pattern.size()), 0u);
    EXPECT_EQ(CountRequests(0x0082) - before, 4u);  // 67, 67, 67 and 49 words
    EXPECT_EQ(CountRequests(0x0086), 0u);
    std::vector<uint8_t> back(pattern.size());
    EXPECT_EQ(handle->ReadMem(gevemu::kScratchBase, back.data(), back.size()), 0u);
    EXPECT_EQ(back, pattern) << "the device memory must receive the bytes in the order given";

    // Whole words only: refused instead of dropping the tail.
    const size_t requests = emulator->Requests().size();
    EXPECT_EQ(handle->WriteMem(gevemu::kScratchBase, pattern.data(), 1001), GX_E_BAD_ALIGNMENT);
    EXPECT_EQ(handle->WriteMem(gevemu::kScratchBase + 2, pattern.data(), 8), GX_E_BAD_ALIGNMENT);
    EXPECT_EQ(emulator->Requests().size(), requests);
}

TEST_F(EmulatorTest, StreamAndMessageChannelRegisters) {
    gevemu::EmulatorConfig config = LoopbackConfig();
    config.capabilities = 0xC0000007;  // no EVENT/EVENTDATA
    StartEmulator(config);
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS), 0u);
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = htonl(0xA9FE0101);
    destination.sin_port = htons(40000);
    EXPECT_EQ(handle->OpenStream(0, reinterpret_cast<const sockaddr*>(&destination)), 0u);
    EXPECT_EQ(emulator->Register(GEV_REG_SCDA0), 0xA9FE0101u);
    EXPECT_EQ(emulator->Register(GEV_REG_SCP0), 40000u);
    EXPECT_EQ(handle->CloseStream(0), 0u);
    EXPECT_EQ(emulator->Register(GEV_REG_SCP0), 0u);
    EXPECT_EQ(handle->OpenMessageChannel(reinterpret_cast<const sockaddr*>(&destination), 100, 3),
              GX_E_NO_MESSAGE_CHANNEL);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    EXPECT_EQ(handle->OpenStream(0, reinterpret_cast<const sockaddr*>(&v6)), GX_E_IPV4_ONLY);
}

TEST_F(EmulatorTest, MessageChannelRegisters) {
    gevemu::EmulatorConfig config = LoopbackConfig();
    config.capabilities = 0xC000001F;
    StartEmulator(config);
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS), 0u);
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = htonl(0x7F000001);
    destination.sin_port = htons(41000);
    EXPECT_EQ(handle->OpenMessageChannel(reinterpret_cast<const sockaddr*>(&destination), 150, 4), 0u);
    EXPECT_EQ(emulator->Register(GEV_REG_MCDA), 0x7F000001u);
    EXPECT_EQ(emulator->Register(GEV_REG_MCTT), 150u);
    EXPECT_EQ(emulator->Register(GEV_REG_MCRC), 4u);
    EXPECT_EQ(emulator->Register(GEV_REG_MCP), 41000u);
    EXPECT_EQ(handle->CloseMessageChannel(), 0u);
    EXPECT_EQ(emulator->Register(GEV_REG_MCP), 0u);
}

TEST_F(EmulatorTest, Properties) {
    StartEmulator();
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, 0), 0u);
    uint32_t value = 0;
    size_t length = 0;
    for (uint32_t id = 0; id < 4; ++id) {
        EXPECT_EQ(handle->GetProperty(id, &value, 4, &length), 0u);
        EXPECT_EQ(value, 200u);
    }
    uint64_t wide = 0;
    EXPECT_EQ(handle->GetProperty(Gx::ControlChannel::MaxRetryCountRead, &wide, 8, &length), 0u);
    EXPECT_EQ(wide, 2u);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(handle->SetProperty(Gx::ControlChannel::ReadRegTimeout, &wide, 8), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(handle->GetProperty(Gx::ControlChannel::StatisticDroppedAckCount, &value, 4, &length), 0u);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(handle->GetProperty(8, &value, 4, &length), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(handle->GetProperty(0, nullptr, 4, &length), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(handle->GetProperty(0, &value, 3, &length), GX_E_INVALID_PARAMETER);

    // One retry allowed: a command dropped twice fails and counts two time-outs.
    value = 1;
    EXPECT_EQ(handle->SetProperty(Gx::ControlChannel::MaxRetryCountRead, &value, 4), 0u);
    value = 50;
    EXPECT_EQ(handle->SetProperty(Gx::ControlChannel::ReadRegTimeout, &value, 4), 0u);
    Faults("drop@1-2");
    GXSTATUS status = 0;
    const auto start = Clock::now();
    ReadOne(handle.channel, gevemu::kRegWidth, &status);
    EXPECT_EQ(status, GX_E_GEV_NO_MSG);
    EXPECT_LT(ElapsedMs(start), 1000);
    EXPECT_EQ(handle->GetProperty(Gx::ControlChannel::StatisticReadWriteTimeoutCount, &value, 4, nullptr), 0u);
    EXPECT_EQ(value, 2u);
}

TEST_F(EmulatorTest, CommandDuplicationStaysInStep) {
    StartEmulator();
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS), 0u);
    EXPECT_EQ(handle->EnableCommandDuplication(true), 0u);
    const size_t before = CountRequests(0x0080);
    for (uint32_t i = 0; i < 10; ++i) {
        GXSTATUS status = 0;
        EXPECT_EQ(ReadOne(handle.channel, i % 2 ? gevemu::kRegWidth : gevemu::kRegHeight, &status),
                  i % 2 ? 640u : 480u);
        EXPECT_EQ(status, 0u);
    }
    std::this_thread::sleep_for(50ms);  // the last copy may still be on its way
    EXPECT_EQ(CountRequests(0x0080) - before, 20u);
}

TEST_F(EmulatorTest, StraysDoNotExtendTheDeadline) {
    StartEmulator();
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, 0), 0u);
    const sockaddr_in channelPort = [&] {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(emulator->Requests().back().fromPort);
        return a;
    }();
    emulator->SetSilent(true);
    std::atomic<bool> done{false};
    std::thread stray([&] {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        const uint8_t junk[12] = {0, 0, 0, 0x81, 0, 4, 0, 1, 0, 0, 0, 0};
        while (!done) {
            sendto(fd, junk, sizeof junk, 0, reinterpret_cast<const sockaddr*>(&channelPort), sizeof channelPort);
            std::this_thread::sleep_for(10ms);
        }
        close(fd);
    });
    const auto start = Clock::now();
    GXSTATUS status = 0;
    ReadOne(handle.channel, gevemu::kRegWidth, &status);
    const long elapsed = ElapsedMs(start);
    done = true;
    stray.join();
    EXPECT_EQ(status, GX_E_GEV_NO_MSG);
    EXPECT_GE(elapsed, 590);
    EXPECT_LT(elapsed, 1500);
}

// --- heartbeat and device loss ------------------------------------------------

// With the privilege held the idle heartbeat reads the privilege register, which every
// camera answers and some renew only on; the timeout register is written at open only.
TEST_F(EmulatorTest, HeartbeatPeriodSeenAtTheDevice) {
    StartEmulator();
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS, 1500), 0u);
    EXPECT_EQ(emulator->Register(GEV_REG_HEARTBEAT_TIMEOUT), 1500u);
    EXPECT_EQ(handle.Imp()->GetHeartbeatPeriod(), 500);
    const size_t timeoutTouchesAtOpen = emulator->HeartbeatTimes().size();
    const uint64_t opened = gevemu::Emulator::NowMs();
    std::this_thread::sleep_for(2300ms);
    std::vector<uint64_t> times;
    for (const gevemu::RequestRecord& r : emulator->Requests())
        if (r.command == 0x0080 && r.firstAddress == GEV_REG_CCP && r.atMs >= opened) times.push_back(r.atMs);
    ASSERT_GE(times.size(), 3u);  // one per period
    for (size_t i = 1; i < times.size(); ++i) {
        const uint64_t gap = times[i] - times[i - 1];
        EXPECT_GE(gap, 450u) << i;
        EXPECT_LE(gap, 1200u) << i;
    }
    EXPECT_EQ(emulator->HeartbeatTimes().size(), timeoutTouchesAtOpen) << "the idle heartbeat touched 0x0938";
    EXPECT_EQ(emulator->ControlDropCount(), 0u);
    EXPECT_EQ(emulator->Register(GEV_REG_CCP), 2u);
}

TEST_F(EmulatorTest, MonitorHeartbeatReads) {
    StartEmulator();
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, 0, 1500), 0u);
    EXPECT_EQ(emulator->Register(GEV_REG_HEARTBEAT_TIMEOUT), 3000u) << "a monitor must not write";
    std::this_thread::sleep_for(1200ms);
    EXPECT_GE(emulator->HeartbeatTimes().size(), 2u);
}

TEST_F(EmulatorTest, SetHeartbeatTimeout) {
    StartEmulator();
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS, 3000), 0u);
    EXPECT_EQ(handle->SetHeartbeatTimeout(499), GX_E_HEARTBEAT_TOO_SMALL);
    EXPECT_EQ(handle->SetHeartbeatTimeout(1500), 0u);
    EXPECT_EQ(handle.Imp()->GetHeartbeatPeriod(), 500);
    EXPECT_EQ(emulator->Register(GEV_REG_HEARTBEAT_TIMEOUT), 1500u);
    EXPECT_EQ(handle->SetHeartbeatTimeout(6000), 0u);
    EXPECT_EQ(handle.Imp()->GetHeartbeatPeriod(), 2000);
    EXPECT_EQ(emulator->Register(GEV_REG_HEARTBEAT_TIMEOUT), 6000u);
}

TEST_F(EmulatorTest, SilentDeviceIsDetectedByTheHeartbeatOnce) {
    StartEmulator();
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS, 1500), 0u);
    RemovalCounter removals;
    handle->RegisterSurpriseRemovalCallback(&removals);
    emulator->SetSilent(true);
    // Next heartbeat within 500 ms, given up after 3 x 200 ms.
    EXPECT_TRUE(removals.WaitFor(1, 3000));
    EXPECT_TRUE(handle.Imp()->IsDisconnected());
    std::this_thread::sleep_for(1200ms);  // no heartbeat runs any more
    EXPECT_EQ(removals.Count(), 1);
    GXSTATUS status = 0;
    ReadOne(handle.channel, gevemu::kRegWidth, &status);
    EXPECT_EQ(status, GX_E_DISCONNECTED);
}

TEST_F(EmulatorTest, UnregisteredCalleeIsNeverCalled) {
    StartEmulator();
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS), 0u);
    RemovalCounter removals;
    handle->RegisterSurpriseRemovalCallback(&removals);
    handle->RegisterSurpriseRemovalCallback(nullptr);
    Faults("silence@1");
    GXSTATUS status = 0;
    ReadOne(handle.channel, gevemu::kRegWidth, &status);
    EXPECT_EQ(status, GX_E_GEV_NO_MSG);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(removals.Count(), 0);
}

size_t ThreadCount() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// A notification that takes its time; optionally it ends the channel itself.
class SlowCallee : public Gx::ControlChannel::SurpriseRemovalCallback {
public:
    Gx::ControlChannel* destroyFromInside = nullptr;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};

    void OnSurpriseRemoval() override {
        started = true;
        std::this_thread::sleep_for(300ms);
        if (destroyFromInside) destroyFromInside->Destroy();
        finished = true;
    }
};

// Destroy returns only once the notification's thread has ended: no thread of the
// channel outlives it (a library unloaded after its close runs no code of it).
TEST_F(EmulatorTest, DestroyWaitsForTheNotificationThread) {
    StartEmulator();
    const size_t baseline = ThreadCount();
    Gx::ControlChannel* channel = nullptr;
    ASSERT_EQ(
        Gx::ControlChannel::Create(reinterpret_cast<const sockaddr*>(&address), GEV_CONTROL_ACCESS, 600, &channel), 0u);
    SlowCallee callee;
    channel->RegisterSurpriseRemovalCallback(&callee);
    emulator->SetSilent(true);
    const auto end = Clock::now() + 5s;
    while (!callee.started && Clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(callee.started);
    channel->Destroy();
    EXPECT_TRUE(callee.finished) << "Destroy returned while the notification still ran";
    EXPECT_EQ(ThreadCount(), baseline);
}

// The notification may end the channel itself without waiting for itself.
TEST_F(EmulatorTest, DestroyFromInsideTheNotification) {
    StartEmulator();
    const size_t baseline = ThreadCount();
    Gx::ControlChannel* channel = nullptr;
    ASSERT_EQ(
        Gx::ControlChannel::Create(reinterpret_cast<const sockaddr*>(&address), GEV_CONTROL_ACCESS, 600, &channel), 0u);
    SlowCallee callee;
    callee.destroyFromInside = channel;
    channel->RegisterSurpriseRemovalCallback(&callee);
    emulator->SetSilent(true);
    const auto end = Clock::now() + 5s;
    while ((!callee.finished || ThreadCount() != baseline) && Clock::now() < end) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(callee.finished);
    EXPECT_EQ(ThreadCount(), baseline);
}

TEST_F(EmulatorTest, DestroyWhileTransactionsAndHeartbeatRun) {
    gevemu::EmulatorConfig config = LoopbackConfig();
    config.faults = "delay@%2:30 drop@%11";
    StartEmulator(config);
    ChannelHandle handle;
    ASSERT_EQ(Open(handle, GEV_CONTROL_ACCESS, 600), 0u);  // heartbeat every 200 ms
    std::atomic<bool> stop{false};
    std::atomic<int> ok{0};
    std::vector<std::thread> workers;
    Gx::ControlChannel* channel = handle.channel;
    for (int t = 0; t < 3; ++t)
        workers.emplace_back([&, t] {
            while (!stop) {
                GXSTATUS status = 0;
                ReadOne(channel, t % 2 ? gevemu::kRegWidth : gevemu::kRegHeight, &status);
                if (status == 0)
                    ++ok;
                else if (status == GX_E_DISCONNECTED)
                    break;
                else
                    ADD_FAILURE() << std::hex << status;
            }
        });
    std::this_thread::sleep_for(800ms);
    // Destroy keeps one reference alive for the workers until they have left.
    static_cast<GxImp::CControlChannel*>(channel)->AddRef();
    const auto start = Clock::now();
    handle.Reset();
    // Destroy waits at most for the transactions in flight; generous for emulated and sanitized runs.
    EXPECT_LT(ElapsedMs(start), 6000);
    stop = true;
    for (auto& w : workers) w.join();
    static_cast<GxImp::CControlChannel*>(channel)->Release();
    EXPECT_GT(ok, 10);
    EXPECT_EQ(emulator->Register(GEV_REG_CCP), 0u);
    EXPECT_EQ(emulator->ControlDropCount(), 0u);
}
}  // namespace
