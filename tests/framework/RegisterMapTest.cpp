#include <GenTLProducerBase/RegisterMap.h>
#include <GenTLProducerBase/RegisterSpaceHelper.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

typedef CRegisterMap R;

enum Expect { Ok, InvalidArgument, OutOfRange, AccessError };

struct AccessCase {
    const char* name;
    uint64_t address;
    size_t size;
    bool external;
    bool write;
    Expect expect;
    const char* message;         // expected what(), or null
    std::vector<uint8_t> value;  // read result for Ok reads
};

class RegisterMapAccessTest : public ::testing::TestWithParam<AccessCase> {
protected:
    void SetUp() override {
        m.AddReg(0x100, R::ACCESS_READWRITE, 0x44332211u, nullptr);
        m.AddReg(0x104, R::ACCESS_READ, 0x88776655u, nullptr);
        m.AddReg(0x200, R::ACCESS_WRITE, 0, nullptr);
        m.AddReg(0x300, R::ACCESS_NOTPRESENT, 0, nullptr);
        std::vector<uint8_t> thirty(30);
        for (size_t i = 0; i < thirty.size(); ++i) thirty[i] = uint8_t(i + 1);
        m.AddRegs(0x400, R::ACCESS_READ, static_cast<const void*>(thirty.data()), thirty.size(), nullptr);
        m.AddRegs(0x500, R::ACCESS_READWRITE, static_cast<const void*>(nullptr), 0, nullptr);
        std::vector<uint8_t> big(64, 0xB0);
        m.AddRegs(0x1000, R::ACCESS_READ, static_cast<const void*>(big.data()), big.size(), nullptr);
        m.AddReg(0x1010, R::ACCESS_READWRITE, 0xC1C1C1C1u, nullptr);
    }
    CRegisterMap m;
};

TEST_P(RegisterMapAccessTest, Access) {
    const AccessCase& c = GetParam();
    std::vector<uint8_t> buffer(c.size < 4096 ? c.size : 64, 0x5A);
    std::function<void()> op;
    if (c.write)
        op = [&] { m.SetMemImpl(c.address, buffer.data(), c.size, c.external); };
    else
        op = [&] { m.GetMemImpl(c.address, buffer.data(), c.size, c.external); };
    try {
        op();
        EXPECT_EQ(Ok, c.expect) << "no exception";
        if (!c.write && !c.value.empty()) {
            EXPECT_EQ(c.value, buffer);
        }
        return;
    } catch (const R::access_error& e) {
        EXPECT_EQ(AccessError, c.expect) << e.what();
        if (c.message) {
            EXPECT_STREQ(c.message, e.what());
        }
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(OutOfRange, c.expect) << e.what();
        if (c.message) {
            EXPECT_STREQ(c.message, e.what());
        }
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(InvalidArgument, c.expect) << e.what();
        if (c.message) {
            EXPECT_STREQ(c.message, e.what());
        }
    }
    // A failed read leaves the caller's buffer untouched.
    if (!c.write) {
        EXPECT_EQ(std::vector<uint8_t>(buffer.size(), 0x5A), buffer);
    }
}

const size_t kMax = std::numeric_limits<size_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterMapAccessTest,
    ::testing::Values(
        AccessCase{"PartialAtOffset", 0x102, 2, true, false, Ok, nullptr, {0x33, 0x44}},
        AccessCase{"WholeRegister", 0x100, 4, true, false, Ok, nullptr, {0x11, 0x22, 0x33, 0x44}},
        AccessCase{"OverEndIntoNext", 0x100, 8, true, false, OutOfRange, "Register 256 read access range error.", {}},
        AccessCase{"WriteOverEnd", 0x102, 4, true, true, OutOfRange, "Register 258 write access range error.", {}},
        AccessCase{"PaddingReadable", 0x41C, 4, true, false, Ok, nullptr, {29, 30, 0, 0}},
        AccessCase{"PastPadding", 0x400, 33, true, false, OutOfRange, nullptr, {}},
        AccessCase{"SizeMaxRead", 0x101, kMax, true, false, OutOfRange, "Register 257 read access range error.", {}},
        AccessCase{"SizeMaxWrite", 0x101, kMax, true, true, OutOfRange, "Register 257 write access range error.", {}},
        AccessCase{"SizeMaxInternal", 0x100, kMax, false, false, OutOfRange, nullptr, {}},
        AccessCase{"NotReadable", 0x200, 4, true, false, AccessError, "Register 512 is not readable.", {}},
        AccessCase{"WriteOnlyInternalRead", 0x200, 4, false, false, Ok, nullptr, {0, 0, 0, 0}},
        AccessCase{"NotWritable", 0x104, 4, true, true, AccessError, "Register 260 is not writable.", {}},
        AccessCase{"ReadOnlyInternalWrite", 0x104, 4, false, true, Ok, nullptr, {}},
        AccessCase{"NotPresentRead", 0x300, 4, true, false, AccessError, nullptr, {}},
        AccessCase{"NotPresentWrite", 0x300, 4, true, true, AccessError, nullptr, {}},
        AccessCase{"NotPresentInternal", 0x300, 4, false, false, Ok, nullptr, {0, 0, 0, 0}},
        AccessCase{"Unknown", 0x600, 4, true, false, InvalidArgument, "Register 1536 is not available.", {}},
        AccessCase{"AllOnes", ~uint64_t(0), 1, true, false, InvalidArgument, "Address is invalid.", {}},
        AccessCase{"AllOnesWrite", ~uint64_t(0), 1, false, true, InvalidArgument, "Address is invalid.", {}},
        AccessCase{"EmptyEntryZeroBytes", 0x500, 0, true, false, Ok, nullptr, {}},
        AccessCase{"EmptyEntryOneByte", 0x500, 1, true, false, OutOfRange, nullptr, {}},
        AccessCase{"InsideEmptyEntry", 0x501, 1, true, false, InvalidArgument, nullptr, {}},
        AccessCase{"OverlapNewStart", 0x1010, 4, true, false, Ok, nullptr, {0xC1, 0xC1, 0xC1, 0xC1}},
        AccessCase{"OverlapOlderServes", 0x1014, 4, true, false, Ok, nullptr, {0xB0, 0xB0, 0xB0, 0xB0}},
        AccessCase{"OverlapOlderRefusesWrite", 0x1011, 1, true, true, AccessError, nullptr, {}},
        AccessCase{"HighAddressNotAvailable", 0xFFFFFFFFFFFFFFF0ull, 8, true, false, InvalidArgument, nullptr, {}}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return std::string(info.param.name); });

TEST(RegisterMap, DeclaringTwiceFailsAndKeepsFirst) {
    CRegisterMap m;
    m.AddReg(0x100, R::ACCESS_READ, 1, nullptr);
    try {
        m.AddReg(0x100, R::ACCESS_READWRITE, 2, nullptr);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Register 256 already declared.", e.what());
    }
    EXPECT_EQ(1u, m.GetReg(0x100));
    EXPECT_THROW(m.AddReg(~uint64_t(0), R::ACCESS_READ, 1, nullptr), std::invalid_argument);
}

TEST(RegisterMap, TextDeclarationTruncatesWithoutNul) {
    CRegisterMap m;
    m.AddRegs(0x0, R::ACCESS_READ, "abcdef", 4, nullptr);
    m.AddRegs(0x10, R::ACCESS_READ, "ab", 8, nullptr);
    char out[8];
    m.GetMem(0x0, out, 4);
    EXPECT_EQ(0, std::memcmp(out, "abcd", 4));
    m.GetMem(0x10, out, 8);
    EXPECT_EQ(0, std::memcmp(out, "ab\0\0\0\0\0\0", 8));
    m.AddRegs(0x20, R::ACCESS_READ, "x", 0, nullptr);
    EXPECT_NO_THROW(m.GetMem(0x20, out, 0));
    EXPECT_THROW(m.GetMem(0x20, out, 1), std::out_of_range);
}

TEST(RegisterMap, SetTextRegistersWritesAllOrNothing) {
    CRegisterMap m;
    m.AddRegs(0x0, R::ACCESS_READ, "old-one", 8, nullptr);
    m.AddRegs(0x8, R::ACCESS_READ, "old", 4, nullptr);
    EXPECT_THROW(m.SetTextRegisters({{0x0, "new"}, {0x8, "toolong"}}), std::out_of_range);
    char out[8];
    m.GetMem(0x0, out, 8);
    EXPECT_STREQ("old-one", out);
    m.SetTextRegisters({{0x0, "new"}, {0x8, "abc"}});
    m.GetMem(0x0, out, 8);
    EXPECT_EQ(0, std::memcmp(out, "new\0\0\0\0\0", 8)) << "rest of the register is cleared";
}

// Records the callback arguments and can throw or re-enter the map.
class Callback : public IRegisterSpace {
public:
    explicit Callback(CRegisterMap& map) : m_map(map) {}
    bool RegisterSpaceRead(uint64_t address, void* data, size_t size) override {
        reads.push_back({address, size});
        if (size == 4) {
            uint32_t v = 0xCAFE0000u + uint32_t(reads.size());
            std::memcpy(data, &v, 4);
        }
        return true;
    }
    bool RegisterSpaceWrite(uint64_t address, const void* data, size_t size) override {
        writes.push_back({address, size});
        seen.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        if (reenter) {
            reenter = false;
            const uint64_t other = 0xAA55AA55AA55AA55ull;
            m_map.WriteViaPort(otherAddress, &other, sizeof(other));
        }
        if (throwOnWrite) throw std::invalid_argument("callback refused");
        return true;
    }
    std::vector<std::pair<uint64_t, size_t>> reads, writes;
    std::vector<uint8_t> seen;
    bool throwOnWrite = false;
    bool reenter = false;
    uint64_t otherAddress = 0;

private:
    CRegisterMap& m_map;
};

TEST(RegisterMap, PartialReadCallsCallbackWithWholeRegister) {
    CRegisterMap m;
    Callback cb(m);
    m.AddReg(0x40, R::ACCESS_READ, 0, &cb);
    uint16_t half = 0;
    m.ReadViaPort(0x42, &half, 2);
    ASSERT_EQ(1u, cb.reads.size());
    EXPECT_EQ(0x40u, cb.reads[0].first);
    EXPECT_EQ(4u, cb.reads[0].second);
    EXPECT_EQ(0xCAFEu, half);
    m.GetMem(0x40, &half, 2);
    EXPECT_EQ(1u, cb.reads.size()) << "internal access runs no callback";
}

TEST(RegisterMap, WriteCallbackSeesNewBytesAndFailureRestoresOld) {
    CRegisterMap m;
    Callback cb(m);
    m.AddReg(0x40, R::ACCESS_READWRITE, 0x01020304u, &cb);
    const uint16_t part = 0xBEEF;
    m.WriteViaPort(0x42, &part, 2);
    ASSERT_EQ(1u, cb.writes.size());
    EXPECT_EQ(0x40u, cb.writes[0].first);
    EXPECT_EQ((std::vector<uint8_t>{0x04, 0x03, 0xEF, 0xBE}), cb.seen);
    cb.throwOnWrite = true;
    const uint32_t value = 0x99999999u;
    EXPECT_THROW(m.WriteViaPort(0x40, &value, 4), std::invalid_argument);
    EXPECT_EQ(0xBEEF0304u, m.GetReg(0x40));
}

TEST(RegisterMap, FailedWriteRestoresItsOwnEntryAfterANestedWrite) {
    CRegisterMap m;
    Callback cb(m);
    m.AddReg(0x40, R::ACCESS_READWRITE, 0x11111111u, &cb);
    m.AddReg64(0x80, R::ACCESS_READWRITE, 0x2222222222222222ull, nullptr);
    cb.reenter = true;
    cb.otherAddress = 0x80;
    cb.throwOnWrite = true;
    const uint32_t value = 0x33333333u;
    EXPECT_THROW(m.WriteViaPort(0x40, &value, 4), std::invalid_argument);
    EXPECT_EQ(0x11111111u, m.GetReg(0x40)) << "restored from the outer write's own copy";
    uint64_t other = 0;
    m.GetMem(0x80, &other, 8);
    EXPECT_EQ(0xAA55AA55AA55AA55ull, other) << "the nested write succeeded";
}

TEST(RegisterMap, ClearEmptiesTheMap) {
    CRegisterMap m;
    m.AddReg(0x0, R::ACCESS_READ, 1, nullptr);
    m.Clear();
    EXPECT_EQ(0u, m.GetEntryCount());
    EXPECT_THROW(m.GetReg(0x0), std::invalid_argument);
    m.AddReg(0x0, R::ACCESS_READ, 2, nullptr);
    EXPECT_EQ(2u, m.GetReg(0x0));
}

TEST(RegisterSpaceHelper, SizesAndMessages) {
    uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(0x04030201u, RegisterSpaceHelper::GetValue32(eight, 8));
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ("pUiRegisterData is not valid.", message([] { RegisterSpaceHelper::GetValue32(nullptr, 4); }));
    EXPECT_EQ("uiRegisterDataSize is to small", message([&] { RegisterSpaceHelper::GetValue32(eight, 3); }));
    EXPECT_EQ("uiRegisterDataSize not match needed size",
              message([&] { RegisterSpaceHelper::SetValue32(1, eight, 8); }));
    EXPECT_EQ("uiRegisterDataSize not match needed size",
              message([&] { RegisterSpaceHelper::SetValue64(1, eight, 4); }));
    EXPECT_EQ("pUiRegisterData is not valid.", message([] { RegisterSpaceHelper::SetValue64(1, nullptr, 8); }));
    RegisterSpaceHelper::SetValue64(0x0102030405060708ull, eight, 8);
    EXPECT_EQ(8, eight[0]);
}

}  // namespace
