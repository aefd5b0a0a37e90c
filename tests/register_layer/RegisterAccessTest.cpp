// Byte access to each kind of register: which offsets and lengths are taken, and the bytes
// that result in the register or in the caller's buffer.
#include <RegisterMap/ArrayRegister.h>
#include <RegisterMap/DynamicLengthArrayRegister.h>
#include <RegisterMap/Register.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "TraceCapture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using register_layer::ArrayRegister;
using register_layer::DynamicLengthArrayRegister;
using register_layer::Register;

constexpr uint64_t kWrapOffset = UINT64_MAX - 1;  // offset + small length wraps to a small number

enum class Kind { Scalar, Array16, Dynamic16 };
enum class Op { Read, Write };

// A register over a device-side byte store whose getter and setter calls are counted.
struct Device {
    Bytes content;
    int gets = 0;
    int sets = 0;
    std::shared_ptr<register_layer::IRegister> reg;

    explicit Device(Kind kind) {
        if (kind == Kind::Scalar) {
            content = {0x11, 0x22, 0x33, 0x44};
            reg = std::make_shared<Register<unsigned int>>(
                0x100,
                [this] {
                    ++gets;
                    unsigned int v;
                    std::memcpy(&v, content.data(), 4);
                    return v;
                },
                [this](unsigned int v) {
                    ++sets;
                    std::memcpy(content.data(), &v, 4);
                });
        } else if (kind == Kind::Array16) {
            for (uint8_t i = 0; i < 16; ++i) content.push_back(0xA0 + i);
            using R = ArrayRegister<unsigned char, 16>;
            reg = std::make_shared<R>(
                0x100,
                [this] {
                    ++gets;
                    R::value_type v;
                    std::memcpy(v.data(), content.data(), 16);
                    return v;
                },
                [this](R::value_type v) {
                    ++sets;
                    std::memcpy(content.data(), v.data(), 16);
                });
        } else {
            for (uint8_t i = 0; i < 16; ++i) content.push_back(0xA0 + i);
            reg = std::make_shared<DynamicLengthArrayRegister>(0x100, 16);
            EXPECT_TRUE(reg->write(content.data(), content.size(), 0));
        }
    }
    // The register's bytes as the device (or the register itself) holds them.
    Bytes current() const {
        if (!std::dynamic_pointer_cast<DynamicLengthArrayRegister>(reg)) return content;
        Bytes out(16);
        EXPECT_TRUE(reg->read(out.data(), out.size(), 0));
        return out;
    }
};

struct AccessCase {
    const char* name;
    Kind kind;
    Op op;
    uint64_t offset;
    size_t len;
    bool accepted;
    Bytes result;  // read: the bytes read; write: the register afterwards (refused: unchanged)
};

Bytes seq(uint8_t first, size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(first + i));
    return b;
}
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kScalar = {0x11, 0x22, 0x33, 0x44};
const Bytes kArray = seq(0xA0, 16);

// Written bytes are E0, E1, ... in every write case.
const AccessCase kCases[] = {
    {"ScalarReadWhole", Kind::Scalar, Op::Read, 0, 4, true, kScalar},
    {"ScalarReadTail", Kind::Scalar, Op::Read, 2, 2, true, {0x33, 0x44}},
    {"ScalarReadLastByte", Kind::Scalar, Op::Read, 3, 1, true, {0x44}},
    {"ScalarReadPastEnd", Kind::Scalar, Op::Read, 1, 4, false, {}},
    {"ScalarReadHead", Kind::Scalar, Op::Read, 0, 2, false, {}},
    {"ScalarReadMiddle", Kind::Scalar, Op::Read, 1, 2, false, {}},
    {"ScalarReadOffsetPastEnd", Kind::Scalar, Op::Read, 5, 0, false, {}},
    {"ScalarReadWrapping", Kind::Scalar, Op::Read, kWrapOffset, 6, false, {}},
    {"ScalarWriteWhole", Kind::Scalar, Op::Write, 0, 4, true, {0xE0, 0xE1, 0xE2, 0xE3}},
    {"ScalarWriteTail", Kind::Scalar, Op::Write, 2, 2, false, kScalar},
    {"ScalarWriteHead", Kind::Scalar, Op::Write, 0, 2, false, kScalar},
    {"ScalarWriteEmptyAtEnd", Kind::Scalar, Op::Write, 4, 0, false, kScalar},
    {"ScalarWriteEmptyAtStart", Kind::Scalar, Op::Write, 0, 0, false, kScalar},
    {"ScalarWriteTooLong", Kind::Scalar, Op::Write, 0, 8, false, kScalar},
    {"ScalarWriteWrapping", Kind::Scalar, Op::Write, kWrapOffset, 6, false, kScalar},

    {"ArrayReadWhole", Kind::Array16, Op::Read, 0, 16, true, kArray},
    {"ArrayReadInside", Kind::Array16, Op::Read, 4, 3, true, {0xA4, 0xA5, 0xA6}},
    {"ArrayReadLastByte", Kind::Array16, Op::Read, 15, 1, true, {0xAF}},
    {"ArrayReadPastEnd", Kind::Array16, Op::Read, 10, 7, false, {}},
    {"ArrayReadWrapping", Kind::Array16, Op::Read, kWrapOffset, 4, false, {}},
    {"ArrayWriteWhole", Kind::Array16, Op::Write, 0, 16, true, seq(0xE0, 16)},
    {"ArrayWriteHeadKeepsTail", Kind::Array16, Op::Write, 0, 10, true, cat(seq(0xE0, 10), seq(0xAA, 6))},
    {"ArrayWriteMiddleKeepsRest", Kind::Array16, Op::Write, 4, 4, true,
     cat(cat(seq(0xA0, 4), seq(0xE0, 4)), seq(0xA8, 8))},
    {"ArrayWriteTail", Kind::Array16, Op::Write, 12, 4, true, cat(seq(0xA0, 12), seq(0xE0, 4))},
    {"ArrayWritePastEnd", Kind::Array16, Op::Write, 12, 5, false, kArray},
    {"ArrayWriteEmpty", Kind::Array16, Op::Write, 0, 0, false, kArray},
    {"ArrayWriteEmptyAtEnd", Kind::Array16, Op::Write, 16, 0, false, kArray},
    {"ArrayWriteWrapping", Kind::Array16, Op::Write, kWrapOffset, 4, false, kArray},

    {"DynamicReadInside", Kind::Dynamic16, Op::Read, 4, 3, true, {0xA4, 0xA5, 0xA6}},
    {"DynamicReadPastEnd", Kind::Dynamic16, Op::Read, 10, 7, false, {}},
    {"DynamicReadWrapping", Kind::Dynamic16, Op::Read, kWrapOffset, 4, false, {}},
    {"DynamicWriteWhole", Kind::Dynamic16, Op::Write, 0, 16, true, seq(0xE0, 16)},
    {"DynamicWriteMiddleKeepsRest", Kind::Dynamic16, Op::Write, 4, 8, true,
     cat(cat(seq(0xA0, 4), seq(0xE0, 8)), seq(0xAC, 4))},
    {"DynamicWritePastEnd", Kind::Dynamic16, Op::Write, 12, 5, false, kArray},
    {"DynamicWriteEmpty", Kind::Dynamic16, Op::Write, 3, 0, false, kArray},
    {"DynamicWriteWrapping", Kind::Dynamic16, Op::Write, kWrapOffset, 4, false, kArray},
};

class RegisterAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(RegisterAccess, AcceptsAndProducesBytes) {
    const AccessCase& c = GetParam();
    Device device(c.kind);
    TraceCapture trace;
    constexpr uint8_t kUntouched = 0x5A;
    if (c.op == Op::Read) {
        Bytes buffer(c.len + 4, kUntouched);
        EXPECT_EQ(c.accepted, device.reg->read(buffer.data(), c.len, c.offset));
        const Bytes expected = cat(c.accepted ? c.result : Bytes(c.len, kUntouched), Bytes(4, kUntouched));
        EXPECT_EQ(expected, buffer);
        if (c.kind != Kind::Dynamic16) {
            EXPECT_EQ(c.accepted ? 1 : 0, device.gets);
        }
    } else {
        const Bytes data = seq(0xE0, c.len);
        const int getsBefore = device.gets;
        EXPECT_EQ(c.accepted, device.reg->write(data.data(), c.len, c.offset));
        EXPECT_EQ(c.result, device.current());
        if (c.kind != Kind::Dynamic16) {
            EXPECT_EQ(c.accepted ? 1 : 0, device.sets);
            if (!c.accepted) {
                EXPECT_EQ(getsBefore, device.gets);
            }
        }
    }
    // Every refusal says why; an accepted access says nothing.
    EXPECT_EQ(c.accepted ? 0u : 1u, trace.messages().size()) << trace.raw();
}

INSTANTIATE_TEST_SUITE_P(Table, RegisterAccess, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AccessCase>& info) { return std::string(info.param.name); });

// The refusal texts, with the address of the access and the register's size.
TEST(RegisterAccessTrace, RefusalTexts) {
    Device scalar(Kind::Scalar);
    Device array(Kind::Array16);
    Device dynamic(Kind::Dynamic16);
    TraceCapture trace;
    uint8_t buffer[32] = {};
    scalar.reg->read(buffer, 4, 1);
    scalar.reg->write(buffer, 2, 2);
    array.reg->write(buffer, 5, 12);
    array.reg->read(buffer, 7, 10);
    array.reg->write(buffer, 0, 3);
    dynamic.reg->write(buffer, 17, 0);
    const std::vector<std::string> expected = {
        "Size mismatch reading 4 bytes from 00000101. Register size is 4.",
        "Size mismatch when writing 2 bytes to 00000102. Register size is 4.",
        "Attempt to write 5 bytes to 0000010c exceeds registers size, which is 16.",
        "Attempt to read 7 bytes from 0000010a exceeds registers size, which is 16.",
        "Refused to write 0 bytes to 00000103.",
        "Attempt to write 17 bytes to 00000100 exceeds registers size, which is 16.",
    };
    EXPECT_EQ(expected, trace.messages());
}

// The register layer's lines need category 0x04 and a level of at least 2.
TEST(RegisterAccessTrace, GatedByCategoryAndLevel) {
    Device scalar(Kind::Scalar);
    uint8_t buffer[4] = {};
    {
        TraceCapture trace(0x04, 1);
        scalar.reg->read(buffer, 2, 0);
        EXPECT_TRUE(trace.raw().empty());
    }
    {
        TraceCapture trace(~0x04u, 9);
        scalar.reg->read(buffer, 2, 0);
        EXPECT_TRUE(trace.raw().empty());
    }
    {
        TraceCapture trace(0x04, 2);
        scalar.reg->read(buffer, 2, 0);
        EXPECT_EQ(1u, trace.messages().size());
    }
}

// A part of a byte register cannot be written when the rest cannot be read: nothing is
// sent, rather than zeros in place of the unread bytes.
TEST(ArrayRegisterWrite, PartialWriteFailsWhenCurrentValueIsUnreadable) {
    using R = ArrayRegister<unsigned char, 32>;
    int sets = 0;
    R reg(
        0x200, []() -> R::value_type { throw std::runtime_error("device gone"); }, [&](R::value_type) { ++sets; });
    TraceCapture trace;
    const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_FALSE(reg.write(data, sizeof(data), 0));
    EXPECT_EQ(0, sets);
    EXPECT_EQ(std::vector<std::string>{"Failed to read register 00000200: device gone"}, trace.messages());
    // The whole register needs no read.
    const std::array<uint8_t, 32> whole{};
    EXPECT_TRUE(reg.write(whole.data(), whole.size(), 0));
    EXPECT_EQ(1, sets);
}

// Values are copied in the processor's byte order, floats included.
TEST(ScalarRegister, FloatBytesAreTheInMemoryRepresentation) {
    float device = 1.5f;
    Register<float> reg(
        0x300, [&] { return device; }, [&](float v) { device = v; });
    uint8_t bytes[4];
    ASSERT_TRUE(reg.read(bytes, 4, 0));
    float back;
    std::memcpy(&back, bytes, 4);
    EXPECT_EQ(1.5f, back);
    const float written = -2.25f;
    std::memcpy(bytes, &written, 4);
    ASSERT_TRUE(reg.write(bytes, 4, 0));
    EXPECT_EQ(-2.25f, device);
    EXPECT_EQ(4u, reg.size());
    EXPECT_EQ(0x300u, reg.address());
}

TEST(DynamicLengthArrayRegister, StartsAsZerosOfItsLength) {
    DynamicLengthArrayRegister reg(0xC00C0000, 10);
    EXPECT_EQ(10u, reg.size());
    EXPECT_EQ(0xC00C0000u, reg.address());
    Bytes out(10, 0x5A);
    ASSERT_TRUE(reg.read(out.data(), out.size(), 0));
    EXPECT_EQ(Bytes(10, 0), out);
    EXPECT_EQ(Bytes(10, 0), reg.get());
}

// Replacing the stored bytes through the value itself cannot make the register read or
// write outside them.
TEST(DynamicLengthArrayRegister, ShortenedStoreIsNotOverrun) {
    DynamicLengthArrayRegister reg(0x0, 16);
    reg.set(Bytes(4, 7));
    TraceCapture trace;
    Bytes out(8, 0);
    EXPECT_FALSE(reg.read(out.data(), 8, 0));
    const Bytes data(8, 1);
    EXPECT_TRUE(reg.write(data.data(), 8, 8));
    EXPECT_EQ(16u, reg.get().size());
    EXPECT_EQ(cat(cat(Bytes(4, 7), Bytes(4, 0)), Bytes(8, 1)), reg.get());
}

}  // namespace
