// Typed get and set: the cache, the dirty flag, change notification and failing functions.
#include <RegisterMap/ArrayRegister.h>
#include <RegisterMap/Register.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "TraceCapture.h"

namespace {

using register_layer::ArrayRegister;
using register_layer::Register;

// Shows the cache and the dirty flag.
template <typename T>
class OpenRegister : public Register<T> {
public:
    using Register<T>::Register;
    T cached() const { return this->m_currentValue; }
    bool dirty() const { return this->m_isDirty; }
};

struct Counted {
    unsigned int device = 0;
    int setterCalls = 0;
    std::vector<unsigned int> notified;
    OpenRegister<unsigned int> reg{0x10, [this] { return device; },
                                   [this](unsigned int v) {
                                       ++setterCalls;
                                       device = v;
                                   }};
    observable::unique_subscription sub = reg.subscribe([this](const unsigned int& v) { notified.push_back(v); });
};

TEST(RegisterNotification, OnlyOnChangeAndFirstWriteAlways) {
    Counted c;
    EXPECT_TRUE(c.reg.dirty());
    // The first write notifies although 0 equals the initial cache content.
    EXPECT_TRUE(c.reg.set(0));
    EXPECT_FALSE(c.reg.dirty());
    EXPECT_TRUE(c.reg.set(0));
    EXPECT_TRUE(c.reg.set(5));
    EXPECT_TRUE(c.reg.set(5));
    EXPECT_TRUE(c.reg.set(6));
    // The setter sees every write; observers only the changes.
    EXPECT_EQ(5, c.setterCalls);
    EXPECT_EQ((std::vector<unsigned int>{0, 5, 6}), c.notified);
    EXPECT_EQ(6u, c.reg.cached());
}

TEST(RegisterNotification, ByteWritesGoThroughTheSameRule) {
    Counted c;
    const unsigned int v = 0x01020304;
    EXPECT_TRUE(c.reg.write(&v, 4, 0));
    EXPECT_TRUE(c.reg.write(&v, 4, 0));
    EXPECT_EQ(2, c.setterCalls);
    EXPECT_EQ(std::vector<unsigned int>{v}, c.notified);
}

// A value read fills the cache: writing it back is no change.
TEST(RegisterNotification, ReadFillsTheCache) {
    Counted c;
    c.device = 7;
    unsigned int v = 0;
    ASSERT_TRUE(c.reg.get(v));
    EXPECT_EQ(7u, v);
    EXPECT_FALSE(c.reg.dirty());
    EXPECT_TRUE(c.reg.set(7));
    EXPECT_TRUE(c.notified.empty());
    EXPECT_EQ(1, c.setterCalls);
}

TEST(RegisterNotification, NanNotifiesOnce) {
    float device = 0;
    std::vector<float> notified;
    Register<float> reg(
        0x20, [&] { return device; }, [&](float v) { device = v; });
    auto sub = reg.subscribe([&](const float& v) { notified.push_back(v); });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(reg.set(nan));
    EXPECT_TRUE(reg.set(nan));
    ASSERT_EQ(1u, notified.size());
    EXPECT_TRUE(std::isnan(notified[0]));
    // Another value and back: each is a change. -0 is other bytes than +0.
    EXPECT_TRUE(reg.set(0.0f));
    EXPECT_TRUE(reg.set(-0.0f));
    EXPECT_TRUE(reg.set(-0.0f));
    EXPECT_EQ(3u, notified.size());
}

TEST(RegisterNotification, ArrayComparesBytes) {
    using R = ArrayRegister<unsigned char, 16>;
    R::value_type device{};
    int notified = 0;
    R reg(
        0x30, [&] { return device; }, [&](R::value_type v) { device = v; });
    auto sub = reg.subscribe([&](const R::value_type&) { ++notified; });
    R::value_type a{};
    a[15] = 1;
    EXPECT_TRUE(reg.set(a));
    EXPECT_TRUE(reg.set(a));
    a[0] = 2;
    EXPECT_TRUE(reg.set(a));
    EXPECT_EQ(2, notified);
}

// A throwing observer does not undo the write that reached the device.
TEST(RegisterNotification, ThrowingObserverKeepsTheWrite) {
    unsigned int device = 0;
    Register<unsigned int> reg(
        0x40, [&] { return device; }, [&](unsigned int v) { device = v; });
    auto sub = reg.subscribe([](const unsigned int&) { throw std::runtime_error("observer"); });
    TraceCapture trace;
    EXPECT_TRUE(reg.set(3));
    EXPECT_EQ(3u, device);
    EXPECT_EQ(std::vector<std::string>{"Failed to write register 00000040: observer"}, trace.messages());
}

struct Throwing {
    const char* name;
    bool standard;  // a std::exception, else an int
    const char* trace;
};

class FailingFunction : public ::testing::TestWithParam<Throwing> {};

// A getter that throws: false, the caller's buffer and variable, the cache and the dirty flag
// as they were.
TEST_P(FailingFunction, GetterLeavesBufferAndCache) {
    const Throwing& t = GetParam();
    bool fail = false;
    unsigned int device = 0x11223344;
    OpenRegister<unsigned int> reg(
        0x50,
        [&]() -> unsigned int {
            if (fail) {
                if (t.standard) throw std::runtime_error("boom");
                throw 42;
            }
            return device;
        },
        [&](unsigned int v) { device = v; });
    unsigned int v = 0;
    ASSERT_TRUE(reg.get(v));
    device = 0x55667788;
    fail = true;
    TraceCapture trace;
    unsigned int variable = 0xDEADBEEF;
    EXPECT_FALSE(reg.get(variable));
    EXPECT_EQ(0xDEADBEEFu, variable);
    unsigned char buffer[4] = {0xA5, 0xA5, 0xA5, 0xA5};
    EXPECT_FALSE(reg.read(buffer, 4, 0));
    for (unsigned char b : buffer) EXPECT_EQ(0xA5, b);
    EXPECT_EQ(0x11223344u, reg.cached());
    EXPECT_FALSE(reg.dirty());
    EXPECT_EQ((std::vector<std::string>{std::string("Failed to read register 00000050") + t.trace,
                                        std::string("Failed to read register 00000050") + t.trace}),
              trace.messages());
}

// A setter that throws: false, no notification, the cache and the dirty flag as they were,
// so the next successful write of the same value still notifies.
TEST_P(FailingFunction, SetterLeavesCache) {
    const Throwing& t = GetParam();
    bool fail = true;
    int notified = 0;
    OpenRegister<unsigned int> reg(
        0x60, [] { return 0u; },
        [&](unsigned int) {
            if (fail) {
                if (t.standard) throw std::runtime_error("boom");
                throw 42;
            }
        });
    auto sub = reg.subscribe([&](const unsigned int&) { ++notified; });
    TraceCapture trace;
    EXPECT_FALSE(reg.set(9));
    const unsigned int nine = 9;
    EXPECT_FALSE(reg.write(&nine, 4, 0));
    EXPECT_EQ(0, notified);
    EXPECT_EQ(0u, reg.cached());
    EXPECT_TRUE(reg.dirty());
    EXPECT_EQ((std::vector<std::string>{std::string("Failed to write register 00000060") + t.trace,
                                        std::string("Failed to write register 00000060") + t.trace}),
              trace.messages());
    fail = false;
    EXPECT_TRUE(reg.set(9));
    EXPECT_EQ(1, notified);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailingFunction,
                         ::testing::Values(Throwing{"StandardException", true, ": boom"},
                                           Throwing{"OtherException", false, ""}),
                         [](const ::testing::TestParamInfo<Throwing>& info) { return std::string(info.param.name); });

// A register without functions fails like one whose function throws.
TEST(RegisterFunctions, MissingFunctionsFail) {
    Register<unsigned int> reg(0x70, nullptr, nullptr);
    TraceCapture trace;
    unsigned int v = 5;
    EXPECT_FALSE(reg.get(v));
    EXPECT_EQ(5u, v);
    EXPECT_FALSE(reg.set(1));
    EXPECT_EQ(2u, trace.messages().size());
}

// Rebinding replaces both functions and keeps the cache.
TEST(RegisterFunctions, SetValueProviderRebinds) {
    OpenRegister<unsigned int> reg(
        0x80, [] { return 1u; }, [](unsigned int) {});
    unsigned int v = 0;
    ASSERT_TRUE(reg.get(v));
    unsigned int hostValue = 0;
    reg.setValueProvider([] { return 2u; }, [&](unsigned int x) { hostValue = x; });
    EXPECT_EQ(1u, reg.cached());
    EXPECT_FALSE(reg.dirty());
    ASSERT_TRUE(reg.get(v));
    EXPECT_EQ(2u, v);
    ASSERT_TRUE(reg.set(3));
    EXPECT_EQ(3u, hostValue);
}

}  // namespace
