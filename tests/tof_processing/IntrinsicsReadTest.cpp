// The camera's intrinsics read from a register table with the host table's names: failed reads
// are traced and keep the default, unusable values fall back to the defaults.
#include <tarnoHostProducer/Processing.h>

#include <GenTLProducerBase/GenTLTrace.h>
#include <RegisterMap/Register.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

using namespace ProducerHost;
using register_layer::Register;

namespace {

// A value, or nothing: the camera does not answer.
template <class T>
using Answer = std::optional<T>;

template <class T>
std::function<T()> answering(Answer<T> answer) {
    return [answer]() -> T {
        if (!answer) throw std::runtime_error("no answer");
        return *answer;
    };
}

template <class T>
void readOnly(T) {
    throw std::runtime_error("read-only");
}

struct Camera {
    Answer<float> cx, cy, f;
    Answer<uint32_t> width, height;
};

// The register members as the host table names them.
struct FakeTable {
    explicit FakeTable(const Camera& c)
        : Scan3dPrincipalPointU_pValue(0x1100008, answering<float>(c.cx), readOnly<float>),
          Scan3dPrincipalPointV_pValue(0x110000C, answering<float>(c.cy), readOnly<float>),
          Scan3dFocalLength_pValue(0x1100010, answering<float>(c.f), readOnly<float>),
          SensorWidth_pValue(0x1100000, answering<uint32_t>(c.width), readOnly<uint32_t>),
          SensorHeight_pValue(0x1100004, answering<uint32_t>(c.height), readOnly<uint32_t>) {}
    Register<float> Scan3dPrincipalPointU_pValue;
    Register<float> Scan3dPrincipalPointV_pValue;
    Register<float> Scan3dFocalLength_pValue;
    Register<uint32_t> SensorWidth_pValue;
    Register<uint32_t> SensorHeight_pValue;
};

// The same held through shared pointers.
struct SharedTable {
    explicit SharedTable(const Camera& c)
        : Scan3dPrincipalPointU_pValue(
              std::make_shared<Register<float>>(0x1100008, answering<float>(c.cx), readOnly<float>)),
          Scan3dPrincipalPointV_pValue(
              std::make_shared<Register<float>>(0x110000C, answering<float>(c.cy), readOnly<float>)),
          Scan3dFocalLength_pValue(
              std::make_shared<Register<float>>(0x1100010, answering<float>(c.f), readOnly<float>)),
          SensorWidth_pValue(
              std::make_shared<Register<uint32_t>>(0x1100000, answering<uint32_t>(c.width), readOnly<uint32_t>)) {}
    std::shared_ptr<Register<float>> Scan3dPrincipalPointU_pValue;
    std::shared_ptr<Register<float>> Scan3dPrincipalPointV_pValue;
    std::shared_ptr<Register<float>> Scan3dFocalLength_pValue;
    std::shared_ptr<Register<uint32_t>> SensorWidth_pValue;
    std::shared_ptr<Register<uint32_t>> SensorHeight_pValue;  // missing: a failed read
};

class TraceOn : public ::testing::Test {
protected:
    void SetUp() override {
        m_flags = GenTLTraceFlags;
        m_level = GenTLTraceLevel;
        GenTLTraceFlags = 0x10;
        GenTLTraceLevel = 2;
    }
    void TearDown() override {
        GenTLTraceFlags = m_flags;
        GenTLTraceLevel = m_level;
    }
    uint32_t m_flags = 0, m_level = 0;
};

using IntrinsicsRead = TraceOn;

TEST_F(IntrinsicsRead, ValuesFailuresAndFallbacks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        Camera camera;
        float cx, cy, f;
        uint32_t width, height;
        std::string trace;  // lines expected in the trace, in order
    } cases[] = {
        {{312.5f, 250.25f, 600.0f, 640u, 480u}, 312.5f, 250.25f, 600.0f, 640, 480, ""},
        {{{}, 250.25f, 600.0f, 640u, 480u},
         320.0f,
         250.25f,
         600.0f,
         640,
         480,
         "Failed to read Scan3dPrincipalPointU_pValue\n"},
        {{312.5f, {}, {}, 320u, {}},
         312.5f,
         240.0f,
         610.0f,
         320,
         480,
         "Failed to read Scan3dPrincipalPointV_pValue\nFailed to read Scan3dFocalLength_pValue\n"
         "Failed to read SensorHeigt_pValue\n"},
        {{{}, {}, {}, {}, {}},
         320.0f,
         240.0f,
         610.0f,
         640,
         480,
         "Failed to read Scan3dPrincipalPointU_pValue\nFailed to read Scan3dPrincipalPointV_pValue\n"
         "Failed to read Scan3dFocalLength_pValue\nFailed to read SensorWidth_pValue\n"
         "Failed to read SensorHeigt_pValue\n"},
        {{nan, 250.0f, 0.0f, 100000u, 480u},
         320.0f,
         250.0f,
         610.0f,
         640,
         480,
         "Camera reports unusable principal point column nan; using 320 instead\n"
         "Camera reports unusable focal length 0; using 610 instead\n"
         "Camera reports unusable sensor width 100000; using 640 instead\n"},
    };
    for (const auto& c : cases) {
        FakeTable table(c.camera);
        testing::internal::CaptureStderr();
        const Processing::Intrinsics k = Processing::readIntrinsics(table);
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_EQ(k.cx, c.cx);
        EXPECT_EQ(k.cy, c.cy);
        EXPECT_EQ(k.f, c.f);
        EXPECT_EQ(k.width, c.width);
        EXPECT_EQ(k.height, c.height);
        // Every expected line, in order, whatever the trace puts around it.
        size_t at = 0, from = 0;
        while (from < c.trace.size()) {
            const size_t end = c.trace.find('\n', from);
            const std::string line = c.trace.substr(from, end - from);
            at = trace.find(line, at);
            EXPECT_NE(at, std::string::npos) << "missing \"" << line << "\" in:\n" << trace;
            if (at == std::string::npos) break;
            from = end + 1;
        }
        if (c.trace.empty()) {
            EXPECT_EQ(trace, "");
        }
    }
}

TEST_F(IntrinsicsRead, RegistersHeldThroughPointers) {
    SharedTable table(Camera{100.5f, 200.5f, 500.0f, 320u, 240u});
    testing::internal::CaptureStderr();
    const Processing::Intrinsics k = Processing::readIntrinsics(table);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(k.cx, 100.5f);
    EXPECT_EQ(k.cy, 200.5f);
    EXPECT_EQ(k.f, 500.0f);
    EXPECT_EQ(k.width, 320u);
    EXPECT_EQ(k.height, 480u);
    EXPECT_NE(trace.find("Failed to read SensorHeigt_pValue"), std::string::npos) << trace;
}

}  // namespace
