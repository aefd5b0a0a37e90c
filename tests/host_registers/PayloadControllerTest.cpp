// The payload controller through the host register table: write sequences with the full
// state they lead to, refusals with their exact text and code and no trace left in the
// state, and the queries and the snapshot of the streaming side.
#include "HostTable.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

using host_registers::ClearLastError;
using host_registers::HostTable;
using host_registers::LastError;
using R = ProducerHost::TarnoRegisters;

namespace {

struct WriteStep {
    const char* member;
    uint32_t value;  // float registers take these bits
};

float FromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

uint32_t Bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

const float cDeviceScale = FromBits(0x3E1C409C);

// Everything a consumer and the streaming side can observe of the controller.
struct ObservedState {
    uint32_t selector = 0;
    std::array<bool, 3> enabled{};
    std::array<uint32_t, 3> formats{};
    uint32_t mode = 0;
    uint32_t unit = 0;
    uint32_t coordinate = 0;
    float scale = 0;
    std::set<uint32_t> components;  // availability registers reading 1
    std::set<uint32_t> pixelFormats;
    std::set<uint32_t> modes;
    std::set<uint32_t> units;
    std::set<uint32_t> coordinates;
    uint32_t payload = 0;
    float axisMin = 0;
    float axisMax = 0;
    std::array<float, 3> invalid{};
};

std::set<uint32_t> Available(HostTable& t, const std::vector<std::pair<const char*, uint32_t>>& registers) {
    std::set<uint32_t> values;
    for (const auto& r : registers) {
        const uint32_t flag = t.ReadU32(r.first);
        EXPECT_TRUE(flag == 0 || flag == 1) << r.first;
        if (flag == 1) values.insert(r.second);
    }
    return values;
}

ObservedState Observe(HostTable& t) {
    ObservedState s;
    s.selector = t.ReadU32("ComponentSelector_pValue");
    const ProducerHost::PayloadSettings snap = t.controller->snapshot();
    s.enabled = {snap.intensityEnabled, snap.rangeEnabled, snap.confidenceEnabled};
    s.formats = {snap.intensityFormat, snap.rangeFormat, snap.confidenceFormat};
    s.invalid = {snap.invalidA, snap.invalidB, snap.invalidC};
    // The queries agree with the snapshot.
    for (uint32_t c = 0; c < 3; ++c) {
        const auto component = static_cast<R::ComponentSelector>(c);
        EXPECT_EQ(t.controller->isComponentEnabled(component), s.enabled[c]);
        EXPECT_EQ(static_cast<uint32_t>(t.controller->getPixelFormat(component)), s.formats[c]);
        EXPECT_EQ(t.controller->getScan3dInvalidDataValue(static_cast<R::Scan3dCoordinateSelector>(c)), s.invalid[c]);
    }
    // The selected component's registers agree with the snapshot.
    EXPECT_EQ(t.ReadU32("ComponentEnable_pValue"), s.enabled.at(s.selector) ? 1u : 0u);
    EXPECT_EQ(t.ReadU32("PixelFormat_pValue"), s.formats.at(s.selector));
    s.mode = t.ReadU32("Scan3dOutputMode_pValue");
    s.unit = t.ReadU32("Scan3dDistanceUnit_pValue");
    s.coordinate = t.ReadU32("Scan3dCoordinateSelector_pValue");
    s.scale = t.ReadFloat("Scan3dCoordinateScale_pValue");
    EXPECT_EQ(t.ReadFloat("Scan3dInvalidDataValue_pValue"), s.invalid.at(s.coordinate));
    s.components = Available(t, {{"ComponentSelector_Intensity_pIsAvailable", R::Intensity},
                                 {"ComponentSelector_Range_pIsAvailable", R::Range},
                                 {"ComponentSelector_Confidence_pIsAvailable", R::Confidence}});
    s.pixelFormats = Available(t, {{"PixelFormat_Mono8_pIsAvailable", R::Mono8},
                                   {"PixelFormat_Mono12_pIsAvailable", R::Mono12},
                                   {"PixelFormat_Mono16_pIsAvailable", R::Mono16},
                                   {"PixelFormat_RGB8_pIsAvailable", R::RGB8},
                                   {"PixelFormat_Coord3D_ABC32f_pIsAvailable", R::Coord3D_ABC32f},
                                   {"PixelFormat_Coord3D_C16_pIsAvailable", R::Coord3D_C16},
                                   {"PixelFormat_Confidence8_pIsAvailable", R::Confidence8},
                                   {"PixelFormat_Confidence16_pIsAvailable", R::Confidence16}});
    s.modes = Available(t, {{"Scan3dOutputMode_UncalibratedC_pIsAvailable", R::UncalibratedC},
                            {"Scan3dOutputMode_CalibratedABC_Grid_pIsAvailable", R::CalibratedABC_Grid},
                            {"Scan3dOutputMode_CalibratedC_pIsAvailable", R::CalibratedC}});
    s.units = Available(t, {{"Scan3dDistanceUnit_Millimeter_pIsAvailable", R::Millimeter},
                            {"Scan3dDistanceUnit_DeviceSpecific_pIsAvailable", R::DeviceSpecific}});
    s.coordinates = Available(t, {{"Scan3dCoordinateSelector_CoordinateA_pIsAvailable", R::CoordinateA},
                                  {"Scan3dCoordinateSelector_CoordinateB_pIsAvailable", R::CoordinateB},
                                  {"Scan3dCoordinateSelector_CoordinateC_pIsAvailable", R::CoordinateC}});
    s.payload = t.ReadU32("PayloadSize_pValue");
    EXPECT_EQ(t.controller->payloadSizeGet(), s.payload);
    EXPECT_EQ(snap.payloadSize, s.payload);
    EXPECT_EQ(snap.width, 640u);
    EXPECT_EQ(snap.height, 480u);
    s.axisMin = t.ReadFloat("Scan3dAxisMin_pValue");
    s.axisMax = t.ReadFloat("Scan3dAxisMax_pValue");
    return s;
}

void ExpectState(const ObservedState& got, const ObservedState& want) {
    EXPECT_EQ(got.selector, want.selector);
    EXPECT_EQ(got.enabled, want.enabled);
    EXPECT_EQ(got.formats, want.formats);
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(got.unit, want.unit);
    EXPECT_EQ(got.coordinate, want.coordinate);
    EXPECT_EQ(got.scale, want.scale);
    EXPECT_EQ(got.components, want.components);
    EXPECT_EQ(got.pixelFormats, want.pixelFormats);
    EXPECT_EQ(got.modes, want.modes);
    EXPECT_EQ(got.units, want.units);
    EXPECT_EQ(got.coordinates, want.coordinates);
    EXPECT_EQ(got.payload, want.payload);
    EXPECT_NEAR(got.axisMin, want.axisMin, 0.01);
    EXPECT_NEAR(got.axisMax, want.axisMax, 0.01);
    EXPECT_EQ(got.invalid, want.invalid);
}

const std::set<uint32_t> cAll3 = {0, 1, 2};
const std::set<uint32_t> cRangeFormats = {R::Mono16, R::Coord3D_C16, R::Coord3D_ABC32f};
const std::set<uint32_t> cConfidenceFormats = {R::Mono8, R::Confidence8, R::Mono16, R::Confidence16};

// Field of view with the fixture's camera: cx 318.5, cy 243.25, f 612.5, 640 x 480, R 10000.
const float cAMin = -5200.0f, cAMax = 5248.98f, cBMin = -3971.43f, cBMax = 3865.31f;

struct SequenceCase {
    const char* name;
    std::vector<WriteStep> writes;
    ObservedState expected;
};

ObservedState Defaults() {
    ObservedState s;
    s.selector = R::Intensity;
    s.enabled = {true, true, true};
    s.formats = {R::Mono16, R::Coord3D_ABC32f, R::Confidence16};
    s.mode = R::CalibratedABC_Grid;
    s.unit = R::Millimeter;
    s.coordinate = R::CoordinateC;
    s.scale = 1.0f;
    s.components = cAll3;
    s.pixelFormats = {R::Mono16};
    s.modes = {R::CalibratedABC_Grid};
    s.units = {R::Millimeter};
    s.coordinates = cAll3;
    s.payload = 4915200;
    s.axisMin = 0;
    s.axisMax = 10000;
    s.invalid = {0, 0, 0};
    return s;
}

template <typename Change>
SequenceCase Case(const char* name, std::vector<WriteStep> writes, Change change) {
    ObservedState s = Defaults();
    change(s);
    return {name, std::move(writes), s};
}

// The Range component in a 16-bit format: calibrated C only, in device units.
void RangeC16(ObservedState& s, uint32_t format) {
    s.selector = R::Range;
    s.formats[1] = format;
    s.mode = R::CalibratedC;
    s.unit = R::DeviceSpecific;
    s.coordinate = R::CoordinateC;
    s.scale = cDeviceScale;
    s.pixelFormats = cRangeFormats;
    s.modes = {R::CalibratedC};
    s.units = {R::DeviceSpecific};
    s.coordinates = {R::CoordinateC};
    s.payload = 640 * 480 * (2 + 2 + 2);
    s.axisMin = 0;
    s.axisMax = 65535.0f;
}

const std::vector<SequenceCase>& SequenceCases() {
    static const std::vector<SequenceCase> cases = {
        Case("Defaults", {}, [](ObservedState&) {}),
        Case("RangeMono16", {{"ComponentSelector_pValue", R::Range}, {"PixelFormat_pValue", R::Mono16}},
             [](ObservedState& s) { RangeC16(s, R::Mono16); }),
        Case("RangeC16", {{"ComponentSelector_pValue", R::Range}, {"PixelFormat_pValue", R::Coord3D_C16}},
             [](ObservedState& s) { RangeC16(s, R::Coord3D_C16); }),
        Case("RangeMono16ThenAbcBackKeepsCoordinateC",
             {{"ComponentSelector_pValue", R::Range},
              {"PixelFormat_pValue", R::Mono16},
              {"PixelFormat_pValue", R::Coord3D_ABC32f}},
             [](ObservedState& s) {
                 s.selector = R::Range;
                 s.pixelFormats = cRangeFormats;
             }),
        Case("CoordinateAThenMono16MovesSelectorToC",
             {{"Scan3dCoordinateSelector_pValue", R::CoordinateA},
              {"ComponentSelector_pValue", R::Range},
              {"PixelFormat_pValue", R::Mono16}},
             [](ObservedState& s) { RangeC16(s, R::Mono16); }),
        Case("CoordinateAFieldOfView", {{"Scan3dCoordinateSelector_pValue", R::CoordinateA}},
             [](ObservedState& s) {
                 s.coordinate = R::CoordinateA;
                 s.axisMin = cAMin;
                 s.axisMax = cAMax;
             }),
        Case("CoordinateBFieldOfView", {{"Scan3dCoordinateSelector_pValue", R::CoordinateB}},
             [](ObservedState& s) {
                 s.coordinate = R::CoordinateB;
                 s.axisMin = cBMin;
                 s.axisMax = cBMax;
             }),
        Case("AllComponentsDisabled",
             {{"ComponentEnable_pValue", 0},
              {"ComponentSelector_pValue", R::Range},
              {"ComponentEnable_pValue", 0},
              {"ComponentSelector_pValue", R::Confidence},
              {"ComponentEnable_pValue", 0}},
             [](ObservedState& s) {
                 s.selector = R::Confidence;
                 s.enabled = {false, false, false};
                 s.pixelFormats = cConfidenceFormats;
                 s.payload = 0;
             }),
        Case("EnableTakesAnyNonZero", {{"ComponentEnable_pValue", 0}, {"ComponentEnable_pValue", 0x100}},
             [](ObservedState&) {}),
        Case("Confidence8WithoutRange",
             {{"ComponentSelector_pValue", R::Confidence},
              {"PixelFormat_pValue", R::Confidence8},
              {"ComponentSelector_pValue", R::Range},
              {"ComponentEnable_pValue", 0}},
             [](ObservedState& s) {
                 s.selector = R::Range;
                 s.enabled = {true, false, true};
                 s.formats[2] = R::Confidence8;
                 s.pixelFormats = cRangeFormats;
                 s.payload = 640 * 480 * (2 + 1);
             }),
        Case("IntensityFormatRewrittenKeepsMode", {{"PixelFormat_pValue", R::Mono16}}, [](ObservedState&) {}),
        Case("AllowedModeAndUnitRewritten",
             {{"Scan3dOutputMode_pValue", R::CalibratedABC_Grid}, {"Scan3dDistanceUnit_pValue", R::Millimeter}},
             [](ObservedState&) {}),
        Case("InvalidValuesPerCoordinate",
             {{"Scan3dInvalidDataValue_pValue", Bits(7.5f)},
              {"Scan3dCoordinateSelector_pValue", R::CoordinateA},
              {"Scan3dInvalidDataValue_pValue", Bits(-1.0f)}},
             [](ObservedState& s) {
                 s.coordinate = R::CoordinateA;
                 s.axisMin = cAMin;
                 s.axisMax = cAMax;
                 s.invalid = {-1.0f, 0.0f, 7.5f};
             }),
    };
    return cases;
}

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class WriteSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(WriteSequence, LeadsToTheFullExpectedState) {
    HostTable t;
    for (const WriteStep& w : GetParam().writes) {
        ASSERT_TRUE(t.Write(w.member, w.value)) << w.member << " := " << w.value << ": " << LastError().second;
    }
    ExpectState(Observe(t), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(PayloadController, WriteSequence, ::testing::ValuesIn(SequenceCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::vector<WriteStep> setup;
    WriteStep write;
    int32_t code;
    const char* text;
};

const std::vector<RefusalCase>& RefusalCases() {
    static const std::vector<RefusalCase> cases = {
        {"UnknownComponent",
         {},
         {"ComponentSelector_pValue", 3},
         -1019,
         "Rejected invalid value '3' for ComponentSelector"},
        {"Mono8ForIntensity",
         {},
         {"PixelFormat_pValue", R::Mono8},
         -1019,
         "Rejected invalid value '0x1080001' for PixelFormat"},
        {"Mono12ForRange",
         {{"ComponentSelector_pValue", R::Range}},
         {"PixelFormat_pValue", R::Mono12},
         -1019,
         "Rejected invalid value '0x1100005' for PixelFormat"},
        {"Coord3DForConfidence",
         {{"ComponentSelector_pValue", R::Confidence}},
         {"PixelFormat_pValue", R::Coord3D_ABC32f},
         -1019,
         "Rejected invalid value '0x26000c0' for PixelFormat"},
        {"CalibratedCWithAbc",
         {},
         {"Scan3dOutputMode_pValue", R::CalibratedC},
         -1019,
         "Rejected invalid value '0x5' for Scan3dOutputMode"},
        {"UncalibratedC",
         {},
         {"Scan3dOutputMode_pValue", R::UncalibratedC},
         -1019,
         "Rejected invalid value '0x0' for Scan3dOutputMode"},
        {"DeviceSpecificUnitWithAbc",
         {},
         {"Scan3dDistanceUnit_pValue", R::DeviceSpecific},
         -1019,
         "Rejected invalid value '0x3' for Scan3dDistance"},
        {"CoordinateAInCalibratedC",
         {{"ComponentSelector_pValue", R::Range}, {"PixelFormat_pValue", R::Mono16}},
         {"Scan3dCoordinateSelector_pValue", R::CoordinateA},
         -1019,
         "Rejected invalid value '0x0' for Scan3dCoordinateSelector"},
        {"UnknownCoordinate",
         {},
         {"Scan3dCoordinateSelector_pValue", 7},
         -1019,
         "Rejected invalid value '0x7' for Scan3dCoordinateSelector"},
        {"PayloadSize",
         {},
         {"PayloadSize_pValue", 4},
         -1001,
         "Rejected write access to read-only PayloadSize register"},
        {"Width", {}, {"Width_pValue", 320}, -1001, "Rejected write access to read-only Width register"},
        {"Height", {}, {"Height_pValue", 240}, -1001, "Rejected write access to read-only Height register"},
        {"WidthMax", {}, {"WidthMax_pValue", 320}, -1001, "Rejected write access to read-only WidthMax register"},
        {"HeightMax", {}, {"HeightMax_pValue", 240}, -1001, "Rejected write access to read-only HeightMax register"},
        {"ComponentAvailability",
         {},
         {"ComponentSelector_Range_pIsAvailable", 0},
         -1001,
         "Rejected write access to read-only ComponentSelector's isAvailable register"},
        {"PixelFormatAvailability",
         {},
         {"PixelFormat_Mono8_pIsAvailable", 1},
         -1001,
         "Availability register of PixelFormat enums are read-only"},
        {"OutputModeAvailability",
         {},
         {"Scan3dOutputMode_CalibratedC_pIsAvailable", 1},
         -1001,
         "Availability register of Scan3dOutputMode enums are read-only"},
        {"UnitAvailability",
         {},
         {"Scan3dDistanceUnit_DeviceSpecific_pIsAvailable", 1},
         -1001,
         "Availability register of Scan3dDistanceUnit enums are read-only"},
        {"CoordinateAvailability",
         {},
         {"Scan3dCoordinateSelector_CoordinateA_pIsAvailable", 0},
         -1001,
         "Availability register of Scan3dCoordinateSelector enums are read-only"},
        {"Scale",
         {},
         {"Scan3dCoordinateScale_pValue", Bits(2.0f)},
         -1001,
         "Scan3dCoordinateScale register is read-only"},
        {"AxisMin", {}, {"Scan3dAxisMin_pValue", Bits(1.0f)}, -1001, "Scan3dAxisMin register is read-only"},
        {"AxisMax", {}, {"Scan3dAxisMax_pValue", Bits(1.0f)}, -1001, "Scan3dAxisMax register is read-only"},
    };
    return cases;
}

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, ExactTextAndCodeAndStateUnchanged) {
    HostTable t;
    for (const WriteStep& w : GetParam().setup) ASSERT_TRUE(t.Write(w.member, w.value)) << w.member;
    const ObservedState before = Observe(t);
    const std::vector<host_registers::FakeTarnoCamera::Access> cameraBefore = t.camera.Accesses();
    ClearLastError();
    EXPECT_FALSE(t.Write(GetParam().write.member, GetParam().write.value));
    EXPECT_EQ(LastError(), std::make_pair(GetParam().code, std::string(GetParam().text)));
    for (const auto& a : std::vector<host_registers::FakeTarnoCamera::Access>(
             t.camera.Accesses().begin() + cameraBefore.size(), t.camera.Accesses().end())) {
        EXPECT_FALSE(a.write) << "a refused host value reached the camera at 0x" << std::hex << a.address;
    }
    ExpectState(Observe(t), before);
}

INSTANTIATE_TEST_SUITE_P(PayloadController, Refusal, ::testing::ValuesIn(RefusalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PayloadController, HostRegistersReadTheCameraBeforeAndTheHostAfterBinding) {
    HostTable t({}, false);
    t.camera.SetU32("Width_pValue", 1234);
    EXPECT_EQ(t.ReadU32("Width_pValue"), 1234u) << "forwarded while no controller exists";
    t.controller = std::make_shared<ProducerHost::PayloadController>(t.table);
    t.camera.ClearAccesses();
    EXPECT_EQ(t.ReadU32("Width_pValue"), 640u);
    EXPECT_EQ(t.ReadU32("PayloadSize_pValue"), 4915200u);
    EXPECT_TRUE(t.camera.Accesses().empty()) << "host-served registers never reach the camera";
}

TEST(PayloadController, WidthAndHeightComeFromTheCameraSensor) {
    HostTable t({}, false);
    t.camera.SetU32("SensorWidth_pValue", 320);
    t.camera.SetU32("SensorHeight_pValue", 240);
    t.controller = std::make_shared<ProducerHost::PayloadController>(t.table);
    EXPECT_EQ(t.ReadU32("Width_pValue"), 320u);
    EXPECT_EQ(t.ReadU32("Height_pValue"), 240u);
    EXPECT_EQ(t.ReadU32("WidthMax_pValue"), 640u);
    EXPECT_EQ(t.ReadU32("HeightMax_pValue"), 480u);
    EXPECT_EQ(t.ReadU32("PayloadSize_pValue"), 320u * 240u * 16u);
}

// A sensor size from the camera whose payload would exceed 32 bits is no sensor of the
// family: the controller publishes the default size, which the processing delivers, instead
// of a wrapped-around or huge payload; the axis limits describe the same sensor.
TEST(PayloadController, OversizedSensorIsPublishedAsTheDefaultSize) {
    HostTable t({}, false);
    t.camera.SetU32("SensorWidth_pValue", 65536);
    t.camera.SetU32("SensorHeight_pValue", 65536);
    t.controller = std::make_shared<ProducerHost::PayloadController>(t.table);
    EXPECT_EQ(t.ReadU32("Width_pValue"), 640u);
    EXPECT_EQ(t.ReadU32("Height_pValue"), 480u);
    EXPECT_EQ(t.controller->payloadSizeGet(), 4915200u);
    EXPECT_EQ(t.controller->snapshot().payloadSize, 4915200u);
    EXPECT_EQ(t.controller->snapshot().width, 640u);
    EXPECT_EQ(t.controller->snapshot().height, 480u);
    ASSERT_TRUE(t.Write("Scan3dCoordinateSelector_pValue", 0));  // CoordinateA
    EXPECT_NEAR(t.ReadFloat("Scan3dAxisMax_pValue"), (640.0f - 318.5f) * (10000.0f / 612.5f), 0.01);
    ASSERT_TRUE(t.Write("Scan3dCoordinateSelector_pValue", 1));  // CoordinateB
    EXPECT_NEAR(t.ReadFloat("Scan3dAxisMax_pValue"), (480.0f - 243.25f) * (10000.0f / 612.5f), 0.01);
}

TEST(PayloadController, UnreadableSensorSizeFailsConstruction) {
    HostTable t({}, false);
    t.camera.Refuse(t.camera.DeviceAddress("SensorHeight_pValue"), -1010);
    ClearLastError();
    try {
        ProducerHost::PayloadController controller(t.table);
        FAIL() << "constructed without a sensor size";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to read sensor dimensions from camera");
    }
    EXPECT_EQ(LastError(), std::make_pair(-1010, std::string("Failed to read sensor dimensions from camera.")));
    // The registers it had bound fail with a stored error instead of calling it.
    uint32_t width = 0;
    ClearLastError();
    EXPECT_FALSE(t.TryRead("Width_pValue", &width, 4));
    EXPECT_EQ(LastError().first, -1001);
}

TEST(PayloadController, RegistersFailCleanlyOnceTheControllerIsGone) {
    HostTable t;
    t.controller.reset();
    ClearLastError();
    uint32_t value = 0;
    EXPECT_FALSE(t.TryRead("PayloadSize_pValue", &value, 4));
    EXPECT_EQ(LastError(), std::make_pair(-1001, std::string("The payload controller of this device is released.")));
    EXPECT_FALSE(t.Write("PixelFormat_pValue", R::Mono16));
}

TEST(PayloadController, ReleasingAnEarlierControllerLeavesTheCurrentOnesRegisters) {
    // A device opened again on the same table binds a new controller; the old one, released
    // later by whoever still held it, must not take the new controller's registers along.
    HostTable t;
    const auto current = std::make_shared<ProducerHost::PayloadController>(t.table);
    ASSERT_TRUE(t.Write("ComponentSelector_pValue", R::Range));
    ASSERT_TRUE(t.Write("PixelFormat_pValue", R::Coord3D_C16));
    t.controller.reset();
    ClearLastError();
    EXPECT_EQ(t.ReadU32("PixelFormat_pValue"), R::Coord3D_C16);
    EXPECT_EQ(t.ReadU32("PayloadSize_pValue"), 640u * 480u * (2 + 2 + 2));
    EXPECT_TRUE(t.Write("ComponentSelector_pValue", R::Confidence));
    EXPECT_EQ(current->payloadSizeGet(), 640u * 480u * (2 + 2 + 2));
}

TEST(PayloadController, FieldOfViewFallsBackToDefaultsWhenTheCameraCannotTell) {
    HostTable t;
    t.camera.Refuse(t.camera.DeviceAddress("Scan3dPrincipalPointU_pValue"), -1010);
    t.camera.Refuse(t.camera.DeviceAddress("Scan3dFocalLength_pValue"), -1010);
    ASSERT_TRUE(t.Write("Scan3dCoordinateSelector_pValue", R::CoordinateA));
    // cx 320 and f 610 by default: 320 * 10000 / 610 on both sides.
    EXPECT_NEAR(t.ReadFloat("Scan3dAxisMin_pValue"), -5245.90f, 0.01);
    EXPECT_NEAR(t.ReadFloat("Scan3dAxisMax_pValue"), 5245.90f, 0.01);
}

TEST(PayloadController, FieldOfViewIgnoresUnusableIntrinsics) {
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float cx, cy, f;
    } cases[] = {{"ZeroFocalLength", 318.5f, 243.25f, 0.0f},
                 {"NegativeFocalLength", 318.5f, 243.25f, -612.5f},
                 {"NanFocalLength", 318.5f, 243.25f, nan},
                 {"InfinitePrincipalPoint", inf, 243.25f, 612.5f},
                 {"NanPrincipalPoint", 318.5f, nan, 612.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostTable t;
        t.camera.SetFloat("Scan3dPrincipalPointU_pValue", c.cx);
        t.camera.SetFloat("Scan3dPrincipalPointV_pValue", c.cy);
        t.camera.SetFloat("Scan3dFocalLength_pValue", c.f);
        ASSERT_TRUE(t.Write("Scan3dCoordinateSelector_pValue", R::CoordinateB));
        // cy 240 and f 610 by default: 240 * 10000 / 610 on both sides.
        EXPECT_NEAR(t.ReadFloat("Scan3dAxisMin_pValue"), -3934.43f, 0.01);
        EXPECT_NEAR(t.ReadFloat("Scan3dAxisMax_pValue"), 3934.43f, 0.01);
    }
}

TEST(PayloadController, QueriesOfUnknownEnumValuesNeverThrow) {
    HostTable t;
    EXPECT_FALSE(t.controller->isComponentEnabled(static_cast<R::ComponentSelector>(9)));
    EXPECT_EQ(t.controller->getPixelFormat(static_cast<R::ComponentSelector>(9)), R::Mono16);
    EXPECT_EQ(t.controller->getScan3dInvalidDataValue(static_cast<R::Scan3dCoordinateSelector>(9)), 0.0f);
}

}  // namespace
