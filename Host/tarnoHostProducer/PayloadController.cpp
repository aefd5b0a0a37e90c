#include "PayloadController.h"

#include "CameraIntrinsics.h"

#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/LastError.h>

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <shared_mutex>
#include <stdexcept>

namespace ProducerHost {

namespace {

using R = TarnoRegisters;

// 10000 / 65535: one device-specific range step in millimetres.
float DeviceSpecificScale() {
    const uint32_t bits = 0x3E1C409C;
    float scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    return scale;
}

uint32_t BytesPerPixel(uint32_t format) {
    switch (format) {
        case R::Mono8:
        case R::Confidence8:
            return 1;
        case R::Coord3D_ABC32f:
            return 12;
        default:
            return 2;
    }
}

// Stands in for the controller's functions once it is gone.
[[noreturn]] void Released() {
    const char* text = "The payload controller of this device is released.";
    SetLastError(GC_ERR_ERROR, text);
    throw std::runtime_error(text);
}

}  // namespace

class PayloadController::Binding {
public:
    explicit Binding(PayloadController* owner) : m_owner(owner) {}

    template <typename Call>
    auto call(Call&& action) {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        if (m_owner == nullptr) Released();
        return action(*m_owner);
    }

    void release() {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        m_owner = nullptr;
    }

private:
    std::shared_mutex m_mutex;
    PayloadController* m_owner;
};

PayloadController::PayloadController(RegMapPtr regMap)
    : m_binding(std::make_shared<Binding>(this)),
      m_ptrRegMap(std::move(regMap)),
      m_settings{R::Intensity,
                 {{R::Intensity, true}, {R::Range, true}, {R::Confidence, true}},
                 {{R::Intensity, R::Mono16}, {R::Range, R::Coord3D_ABC32f}, {R::Confidence, R::Confidence16}},
                 R::CalibratedABC_Grid,
                 R::Millimeter,
                 R::CoordinateC,
                 {{R::CoordinateA, 0.0f}, {R::CoordinateB, 0.0f}, {R::CoordinateC, 0.0f}}},
      m_isComponentAvailable{{R::Intensity, true}, {R::Range, true}, {R::Confidence, true}},
      m_availablePixelFormats{{R::Intensity, {R::Mono16}},
                              {R::Range, {R::Mono16, R::Coord3D_C16, R::Coord3D_ABC32f}},
                              {R::Confidence, {R::Mono8, R::Confidence8, R::Mono16, R::Confidence16}}},
      m_availableScan3dOutputModes{{R::Mono16, {R::CalibratedC}},
                                   {R::Coord3D_C16, {R::CalibratedC}},
                                   {R::Coord3D_ABC32f, {R::CalibratedABC_Grid}}},
      m_availableScan3dDistanceUnits{{R::CalibratedC, {R::DeviceSpecific}}, {R::CalibratedABC_Grid, {R::Millimeter}}},
      m_availableScan3dCoordinateSelectors{{R::CalibratedC, {R::CoordinateC}},
                                           {R::CalibratedABC_Grid, {R::CoordinateA, R::CoordinateB, R::CoordinateC}}},
      m_scan3dCoordinateScale{{R::CalibratedC, DeviceSpecificScale()}, {R::CalibratedABC_Grid, 1.0f}} {
    if (!m_ptrRegMap) throw std::invalid_argument("The payload controller needs the host register table.");
    bindRegisters();
    // Still forwarded to the camera: the sensor size is the camera's.
    unsigned int width = 0;
    unsigned int height = 0;
    if (!m_ptrRegMap->SensorWidth_pValue->get(width) || !m_ptrRegMap->SensorHeight_pValue->get(height)) {
        if (GenTLTraceOn(0x10, 1)) GenTLTrace("Failed to read sensor dimensions from camera");
        SetLastError(GC_ERR_IO, "Failed to read sensor dimensions from camera.");
        m_binding->release();
        throw std::runtime_error("Failed to read sensor dimensions from camera");
    }
    // The processing delivers parts of this size (it applies the same rule), so the Width,
    // Height and PayloadSize published here describe exactly what arrives.
    uint32_t sensorWidth = width;
    uint32_t sensorHeight = height;
    CameraIntrinsics::sanitizeSensorSize(sensorWidth, sensorHeight);
    m_width = sensorWidth;
    m_height = sensorHeight;
    bindCoordinateRegisters();
}

PayloadController::~PayloadController() { m_binding->release(); }

// The getter and setter are member functions or functions of the controller.
template <typename Register, typename Getter, typename Setter>
void PayloadController::bind(const std::shared_ptr<Register>& reg, Getter getter, Setter setter) {
    using T = typename Register::value_type;
    const std::shared_ptr<Binding> binding = m_binding;
    reg->setValueProvider(
        [binding, getter]() -> T {
            return binding->call([&](PayloadController& c) -> T { return std::invoke(getter, c); });
        },
        [binding, setter](T value) { binding->call([&](PayloadController& c) { std::invoke(setter, c, value); }); });
}

void PayloadController::bindRegisters() {
    using PC = PayloadController;
    R& r = *m_ptrRegMap;
    bind(r.ComponentSelector_pValue, &PC::componentSelectorGet, &PC::componentSelectorSet);
    bind(r.ComponentEnable_pValue, &PC::componentEnableGet, &PC::componentEnableSet);
    const std::pair<std::shared_ptr<R::UIntRegister>, uint32_t> components[] = {
        {r.ComponentSelector_Intensity_pIsAvailable, R::Intensity},
        {r.ComponentSelector_Range_pIsAvailable, R::Range},
        {r.ComponentSelector_Confidence_pIsAvailable, R::Confidence}};
    for (const auto& [reg, key] : components) {
        bind(
            reg, [key = key](const PC& c) { return c.componentIsAvailableGet(key); }, &PC::componentIsAvailableSet);
    }
    const std::pair<std::shared_ptr<R::UIntRegister>, uint32_t> formats[] = {
        {r.PixelFormat_Mono8_pIsAvailable, R::Mono8},
        {r.PixelFormat_Mono12_pIsAvailable, R::Mono12},
        {r.PixelFormat_Mono16_pIsAvailable, R::Mono16},
        {r.PixelFormat_RGB8_pIsAvailable, R::RGB8},
        {r.PixelFormat_Coord3D_ABC32f_pIsAvailable, R::Coord3D_ABC32f},
        {r.PixelFormat_Coord3D_C16_pIsAvailable, R::Coord3D_C16},
        {r.PixelFormat_Confidence8_pIsAvailable, R::Confidence8},
        {r.PixelFormat_Confidence16_pIsAvailable, R::Confidence16}};
    for (const auto& [reg, key] : formats) {
        bind(
            reg, [key = key](const PC& c) { return c.pixelFormatIsAvailableGet(key); }, &PC::pixelFormatIsAvailableSet);
    }
    bind(r.PixelFormat_pValue, &PC::pixelFormatGet, &PC::pixelFormatSet);
    const std::pair<std::shared_ptr<R::UIntRegister>, uint32_t> modes[] = {
        {r.Scan3dOutputMode_UncalibratedC_pIsAvailable, R::UncalibratedC},
        {r.Scan3dOutputMode_CalibratedABC_Grid_pIsAvailable, R::CalibratedABC_Grid},
        {r.Scan3dOutputMode_CalibratedC_pIsAvailable, R::CalibratedC}};
    for (const auto& [reg, key] : modes) {
        bind(
            reg, [key = key](const PC& c) { return c.scan3dOutputModeIsAvailableGet(key); },
            &PC::scan3dOutputModeIsAvailableSet);
    }
    bind(r.Scan3dOutputMode_pValue, &PC::scan3dOutputModeGet, &PC::scan3dOutputModeSet);
    const std::pair<std::shared_ptr<R::UIntRegister>, uint32_t> units[] = {
        {r.Scan3dDistanceUnit_Millimeter_pIsAvailable, R::Millimeter},
        {r.Scan3dDistanceUnit_DeviceSpecific_pIsAvailable, R::DeviceSpecific}};
    for (const auto& [reg, key] : units) {
        bind(
            reg, [key = key](const PC& c) { return c.scan3dDistanceUnitIsAvailableGet(key); },
            &PC::scan3dDistanceUnitIsAvailableSet);
    }
    bind(r.Scan3dDistanceUnit_pValue, &PC::scan3dDistanceUnitGet, &PC::scan3dDistanceUnitSet);
    bind(r.PayloadSize_pValue, &PC::payloadSizeGet, &PC::payloadSizeSet);
    bind(r.Width_pValue, &PC::widthGet, &PC::widthSet);
    bind(r.Height_pValue, &PC::heightGet, &PC::heightSet);
    bind(r.WidthMax_pValue, &PC::widthMaxGet, &PC::widthMaxSet);
    bind(r.HeightMax_pValue, &PC::heightMaxGet, &PC::heightMaxSet);
}

void PayloadController::bindCoordinateRegisters() {
    using PC = PayloadController;
    R& r = *m_ptrRegMap;
    const std::pair<std::shared_ptr<R::UIntRegister>, uint32_t> coordinates[] = {
        {r.Scan3dCoordinateSelector_CoordinateA_pIsAvailable, R::CoordinateA},
        {r.Scan3dCoordinateSelector_CoordinateB_pIsAvailable, R::CoordinateB},
        {r.Scan3dCoordinateSelector_CoordinateC_pIsAvailable, R::CoordinateC}};
    for (const auto& [reg, key] : coordinates) {
        bind(
            reg, [key = key](const PC& c) { return c.scan3dCoordinateSelectorIsAvailableGet(key); },
            &PC::scan3dCoordinateSelectorIsAvailableSet);
    }
    bind(r.Scan3dCoordinateSelector_pValue, &PC::scan3dCoordinateSelectorGet, &PC::scan3dCoordinateSelectorSet);
    bind(r.Scan3dCoordinateScale_pValue, &PC::scan3dCoordinateScaleGet, &PC::scan3dCoordinateScaleSet);
    bind(r.Scan3dInvalidDataValue_pValue, &PC::scan3dInvalidDataValueGet, &PC::scan3dInvalidDataValueSet);
    bind(r.Scan3dAxisMin_pValue, &PC::scan3dAxisMinGet, &PC::scan3dAxisMinSet);
    bind(r.Scan3dAxisMax_pValue, &PC::scan3dAxisMaxGet, &PC::scan3dAxisMaxSet);
}

// ---- failures

void PayloadController::refuse(const std::string& message) {
    if (GenTLTraceOn(0x10, 2)) GenTLTrace("%s", message.c_str());
    SetLastError(GC_ERR_INVALID_VALUE, message.c_str());
    throw std::runtime_error(message);
}

void PayloadController::refuseReadOnly(const std::string& message) {
    if (GenTLTraceOn(0x10, 2)) GenTLTrace("%s", message.c_str());
    SetLastError(GC_ERR_ERROR, message.c_str());
    throw std::runtime_error(message);
}

void PayloadController::inconsistent(const char* what, uint32_t value) {
    refuse(fmt::format("Invalid state of PayloadController. {} set to invalid value '{}'.", what, value));
}

template <typename Chain>
void PayloadController::change(Chain chain) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Settings before = m_settings;
    try {
        chain();
    } catch (...) {
        m_settings = before;
        throw;
    }
}

// ---- tables for the current settings (m_mutex held)

const std::set<uint32_t>& PayloadController::allowedPixelFormats() const {
    const auto it = m_availablePixelFormats.find(m_settings.componentSelectorValue);
    if (it == m_availablePixelFormats.end()) inconsistent("ComponentSelector", m_settings.componentSelectorValue);
    return it->second;
}

const std::set<uint32_t>& PayloadController::allowedOutputModes() const {
    const uint32_t rangeFormat = m_settings.pixelFormatValue.at(R::Range);
    const auto it = m_availableScan3dOutputModes.find(rangeFormat);
    if (it == m_availableScan3dOutputModes.end()) inconsistent("PixelFormat", rangeFormat);
    return it->second;
}

const std::set<uint32_t>& PayloadController::allowedDistanceUnits() const {
    const auto it = m_availableScan3dDistanceUnits.find(m_settings.scan3dOutputModeValue);
    if (it == m_availableScan3dDistanceUnits.end()) inconsistent("Scan3dOutputMode", m_settings.scan3dOutputModeValue);
    return it->second;
}

const std::set<uint32_t>& PayloadController::allowedCoordinates() const {
    const auto it = m_availableScan3dCoordinateSelectors.find(m_settings.scan3dOutputModeValue);
    if (it == m_availableScan3dCoordinateSelectors.end()) {
        inconsistent("Scan3dOutputMode", m_settings.scan3dOutputModeValue);
    }
    return it->second;
}

float PayloadController::coordinateScale() const {
    const auto it = m_scan3dCoordinateScale.find(m_settings.scan3dOutputModeValue);
    if (it == m_scan3dCoordinateScale.end()) inconsistent("Scan3dOutputMode", m_settings.scan3dOutputModeValue);
    return it->second;
}

uint32_t PayloadController::payloadSize() const {
    // 64-bit sum: a large sensor size must not wrap around to a small payload that a
    // consumer would then allocate.
    uint64_t total = 0;
    // A named array, not a braced list: GCC 12 for aarch64 drops the stores of the braced
    // list's array here and the loop reads uninitialised stack.
    static constexpr uint32_t cComponents[] = {R::Intensity, R::Range, R::Confidence};
    for (const uint32_t component : cComponents) {
        if (m_settings.isComponentEnabled.at(component)) {
            total += uint64_t{m_width} * m_height * BytesPerPixel(m_settings.pixelFormatValue.at(component));
        }
    }
    return total > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(total);
}

// ---- the update chain (m_mutex held)

void PayloadController::setComponentSelector(uint32_t value) {
    const auto it = m_isComponentAvailable.find(value);
    if (it == m_isComponentAvailable.end() || !it->second) {
        refuse(fmt::format("Rejected invalid value '{}' for ComponentSelector", value));
    }
    m_settings.componentSelectorValue = value;
}

void PayloadController::setPixelFormat(uint32_t value) {
    if (allowedPixelFormats().count(value) == 0) {
        refuse(fmt::format("Rejected invalid value '0x{:x}' for PixelFormat", value));
    }
    m_settings.pixelFormatValue[m_settings.componentSelectorValue] = value;
    updateScan3dOutputMode();
}

void PayloadController::updateScan3dOutputMode() {
    const std::set<uint32_t>& allowed = allowedOutputModes();
    if (allowed.count(m_settings.scan3dOutputModeValue) == 0) setScan3dOutputMode(*allowed.begin());
}

void PayloadController::setScan3dOutputMode(uint32_t value) {
    if (allowedOutputModes().count(value) == 0) {
        refuse(fmt::format("Rejected invalid value '0x{:x}' for Scan3dOutputMode", value));
    }
    m_settings.scan3dOutputModeValue = value;
    updateScan3dDistanceUnit();
    updateScan3dCoordinateSelector();
}

void PayloadController::updateScan3dDistanceUnit() {
    const std::set<uint32_t>& allowed = allowedDistanceUnits();
    if (allowed.count(m_settings.scan3dDistanceUnitValue) == 0) setScan3dDistanceUnit(*allowed.begin());
}

void PayloadController::updateScan3dCoordinateSelector() {
    const std::set<uint32_t>& allowed = allowedCoordinates();
    if (allowed.count(m_settings.scan3dCoordinateSelector) == 0) setScan3dCoordinateSelector(*allowed.begin());
}

void PayloadController::setScan3dDistanceUnit(uint32_t value) {
    if (allowedDistanceUnits().count(value) == 0) {
        refuse(fmt::format("Rejected invalid value '0x{:x}' for Scan3dDistance", value));
    }
    m_settings.scan3dDistanceUnitValue = value;
}

void PayloadController::setScan3dCoordinateSelector(uint32_t value) {
    if (allowedCoordinates().count(value) == 0) {
        refuse(fmt::format("Rejected invalid value '0x{:x}' for Scan3dCoordinateSelector", value));
    }
    m_settings.scan3dCoordinateSelector = value;
}

// ---- bound getters and setters

uint32_t PayloadController::componentSelectorGet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings.componentSelectorValue;
}

void PayloadController::componentSelectorSet(uint32_t value) {
    change([&] { setComponentSelector(value); });
}

uint32_t PayloadController::componentEnableGet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_settings.isComponentEnabled.find(m_settings.componentSelectorValue);
    if (it == m_settings.isComponentEnabled.end()) inconsistent("ComponentSelector", m_settings.componentSelectorValue);
    return it->second ? 1 : 0;
}

void PayloadController::componentEnableSet(uint32_t value) {
    change([&] {
        const auto it = m_settings.isComponentEnabled.find(m_settings.componentSelectorValue);
        if (it == m_settings.isComponentEnabled.end()) {
            inconsistent("ComponentSelector", m_settings.componentSelectorValue);
        }
        it->second = value != 0;
    });
}

uint32_t PayloadController::componentIsAvailableGet(uint32_t component) const {
    const auto it = m_isComponentAvailable.find(component);
    return it != m_isComponentAvailable.end() && it->second ? 1 : 0;
}

void PayloadController::componentIsAvailableSet(uint32_t) {
    refuseReadOnly("Rejected write access to read-only ComponentSelector's isAvailable register");
}

uint32_t PayloadController::pixelFormatGet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_settings.pixelFormatValue.find(m_settings.componentSelectorValue);
    if (it == m_settings.pixelFormatValue.end()) inconsistent("ComponentSelector", m_settings.componentSelectorValue);
    return it->second;
}

void PayloadController::pixelFormatSet(uint32_t value) {
    change([&] { setPixelFormat(value); });
}

uint32_t PayloadController::pixelFormatIsAvailableGet(uint32_t format) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return allowedPixelFormats().count(format) != 0 ? 1 : 0;
}

void PayloadController::pixelFormatIsAvailableSet(uint32_t) {
    refuseReadOnly("Availability register of PixelFormat enums are read-only");
}

uint32_t PayloadController::scan3dOutputModeGet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings.scan3dOutputModeValue;
}

void PayloadController::scan3dOutputModeSet(uint32_t value) {
    change([&] { setScan3dOutputMode(value); });
}

uint32_t PayloadController::scan3dOutputModeIsAvailableGet(uint32_t mode) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return allowedOutputModes().count(mode) != 0 ? 1 : 0;
}

void PayloadController::scan3dOutputModeIsAvailableSet(uint32_t) {
    refuseReadOnly("Availability register of Scan3dOutputMode enums are read-only");
}

uint32_t PayloadController::scan3dDistanceUnitGet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings.scan3dDistanceUnitValue;
}

void PayloadController::scan3dDistanceUnitSet(uint32_t value) {
    change([&] { setScan3dDistanceUnit(value); });
}

uint32_t PayloadController::scan3dDistanceUnitIsAvailableGet(uint32_t unit) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return allowedDistanceUnits().count(unit) != 0 ? 1 : 0;
}

void PayloadController::scan3dDistanceUnitIsAvailableSet(uint32_t) {
    refuseReadOnly("Availability register of Scan3dDistanceUnit enums are read-only");
}

uint32_t PayloadController::scan3dCoordinateSelectorGet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings.scan3dCoordinateSelector;
}

void PayloadController::scan3dCoordinateSelectorSet(uint32_t value) {
    change([&] { setScan3dCoordinateSelector(value); });
}

uint32_t PayloadController::scan3dCoordinateSelectorIsAvailableGet(uint32_t coordinate) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return allowedCoordinates().count(coordinate) != 0 ? 1 : 0;
}

void PayloadController::scan3dCoordinateSelectorIsAvailableSet(uint32_t) {
    refuseReadOnly("Availability register of Scan3dCoordinateSelector enums are read-only");
}

float PayloadController::scan3dCoordinateScaleGet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return coordinateScale();
}

void PayloadController::scan3dCoordinateScaleSet(float) {
    refuseReadOnly("Scan3dCoordinateScale register is read-only");
}

float PayloadController::scan3dInvalidDataValueGet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings.scan3dInvalidDataValue.at(m_settings.scan3dCoordinateSelector);
}

void PayloadController::scan3dInvalidDataValueSet(float value) {
    change([&] { m_settings.scan3dInvalidDataValue[m_settings.scan3dCoordinateSelector] = value; });
}

float PayloadController::scan3dAxisMinGet() const { return calculateFoV().first; }

void PayloadController::scan3dAxisMinSet(float) { refuseReadOnly("Scan3dAxisMin register is read-only"); }

float PayloadController::scan3dAxisMaxGet() const { return calculateFoV().second; }

void PayloadController::scan3dAxisMaxSet(float) { refuseReadOnly("Scan3dAxisMax register is read-only"); }

uint32_t PayloadController::payloadSizeGet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return payloadSize();
}

void PayloadController::payloadSizeSet(uint32_t) {
    refuseReadOnly("Rejected write access to read-only PayloadSize register");
}

uint32_t PayloadController::widthGet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_width;
}

void PayloadController::widthSet(uint32_t) { refuseReadOnly("Rejected write access to read-only Width register"); }

uint32_t PayloadController::heightGet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_height;
}

void PayloadController::heightSet(uint32_t) { refuseReadOnly("Rejected write access to read-only Height register"); }

uint32_t PayloadController::widthMaxGet() const { return m_widthMax; }

void PayloadController::widthMaxSet(uint32_t) {
    refuseReadOnly("Rejected write access to read-only WidthMax register");
}

uint32_t PayloadController::heightMaxGet() const { return m_heightMax; }

void PayloadController::heightMaxSet(uint32_t) {
    refuseReadOnly("Rejected write access to read-only HeightMax register");
}

// ---- the field of view of the selected coordinate

std::pair<float, float> PayloadController::calculateFoV() const {
    // The camera's intrinsics are read without the lock (camera I/O); the selector and the
    // scale are then taken together under it.
    float cx = 320.0f;
    float cy = 240.0f;
    float f = 610.0f;
    unsigned int range = 10000;
    const R& r = *m_ptrRegMap;
    auto readInto = [](const auto& reg, auto& value, const char* failure) {
        auto fresh = value;
        if (reg->get(fresh)) {
            value = fresh;
        } else if (GenTLTraceOn(0x10, 1)) {
            GenTLTrace("%s", failure);
        }
    };
    readInto(r.Scan3dPrincipalPointU_pValue, cx, "Failed to read Scan3dPrincipalPointU_pValue");
    readInto(r.Scan3dPrincipalPointV_pValue, cy, "Failed to read Scan3dPrincipalPointV_pValue");
    readInto(r.Scan3dFocalLength_pValue, f, "Failed to read Scan3dFocalLength_pValue");
    readInto(r.WorkingRangeMax_pValue, range, "Failed to read WorkingRangeMax_pValue");
    // The camera's intrinsics divide and scale the limits: a focal length of 0 or a value
    // that is not finite would hand the consumer infinities, so the defaults stand in.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(f) || !(f > 0.0f)) {
        if (GenTLTraceOn(0x10, 1)) GenTLTrace("Unusable camera intrinsics, the field of view uses the defaults");
        cx = 320.0f;
        cy = 240.0f;
        f = 610.0f;
    }

    // The sensor size the controller publishes as Width and Height, not a fresh read: the
    // limits describe the parts delivered.
    const uint32_t width = m_width;
    const uint32_t height = m_height;

    std::lock_guard<std::mutex> lock(m_mutex);
    const float s = coordinateScale();
    const float R_ = static_cast<float>(range);
    switch (m_settings.scan3dCoordinateSelector) {
        case R::CoordinateA:
            return {-((R_ / f) * (cx * (1 / s))), (static_cast<float>(width) - cx) * (1 / s) * (R_ / f)};
        case R::CoordinateB:
            return {-((R_ / f) * (cy * (1 / s))), (static_cast<float>(height) - cy) * (1 / s) * (R_ / f)};
        case R::CoordinateC:
            return {0.0f, R_ / s};
        default:
            refuse(fmt::format(
                "Invalid state of Scan3dCoordinateSelector. Scan3dCoordinateSelector set to invalid value '{}'.",
                m_settings.scan3dCoordinateSelector));
    }
}

// ---- the streaming side

PayloadSettings PayloadController::snapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    PayloadSettings s;
    s.intensityEnabled = m_settings.isComponentEnabled.at(R::Intensity);
    s.rangeEnabled = m_settings.isComponentEnabled.at(R::Range);
    s.confidenceEnabled = m_settings.isComponentEnabled.at(R::Confidence);
    s.intensityFormat = m_settings.pixelFormatValue.at(R::Intensity);
    s.rangeFormat = m_settings.pixelFormatValue.at(R::Range);
    s.confidenceFormat = m_settings.pixelFormatValue.at(R::Confidence);
    s.invalidA = m_settings.scan3dInvalidDataValue.at(R::CoordinateA);
    s.invalidB = m_settings.scan3dInvalidDataValue.at(R::CoordinateB);
    s.invalidC = m_settings.scan3dInvalidDataValue.at(R::CoordinateC);
    s.width = m_width;
    s.height = m_height;
    s.payloadSize = payloadSize();
    return s;
}

bool PayloadController::isComponentEnabled(EComponent component) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_settings.isComponentEnabled.find(component);
    if (it != m_settings.isComponentEnabled.end()) return it->second;
    if (GenTLTraceOn(0x10, 1)) {
        GenTLTrace("PayloadControll::isComponentEnabled() called with unsupported component enum value");
    }
    return false;
}

PayloadController::EPixelFormat PayloadController::getPixelFormat(EComponent component) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_settings.pixelFormatValue.find(component);
    if (it != m_settings.pixelFormatValue.end()) return static_cast<EPixelFormat>(it->second);
    if (GenTLTraceOn(0x10, 1)) {
        GenTLTrace("PayloadControll::getPixelFormat()() called with unsupported component enum value");
    }
    return R::Mono16;
}

float PayloadController::getScan3dInvalidDataValue(EScan3dCoordinate coordinate) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_settings.scan3dInvalidDataValue.find(coordinate);
    if (it != m_settings.scan3dInvalidDataValue.end()) return it->second;
    if (GenTLTraceOn(0x10, 1)) {
        GenTLTrace("PayloadControll::getScan3dInvalidDataValue()() called with unsupported coordinate enum value");
    }
    return 0.0f;
}

}  // namespace ProducerHost
