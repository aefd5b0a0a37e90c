// The 3D output features the tarno camera presents but does not have, implemented on the
// host: component selection and enabling, pixel formats, Scan3d output mode, distance unit,
// coordinate selector and scale, invalid-data values, axis limits, image and payload size.
// It answers 34 registers of the host table by rebinding them to its own methods.
//
// One mutex guards every setting: a setter and the update chain it starts are atomic, and
// the grab thread takes one consistent snapshot per frame while consumers change formats.
#ifndef TARNOHOSTPRODUCER_PAYLOADCONTROLLER_H
#define TARNOHOSTPRODUCER_PAYLOADCONTROLLER_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include <tarnoHostProducer/PayloadSettings.h>
#include <tarnoHostProducer/TarnoRegisters.h>

namespace ProducerHost {

class PayloadController {
public:
    using EComponent = TarnoRegisters::ComponentSelector;
    using EPixelFormat = TarnoRegisters::PixelFormat;
    using EScan3dCoordinate = TarnoRegisters::Scan3dCoordinateSelector;

    // Binds the registers and reads the sensor size from the camera; throws
    // std::runtime_error (last error -1010) when the sensor size cannot be read.
    explicit PayloadController(RegMapPtr regMap);
    // Leaves the bound registers failing cleanly instead of calling a destroyed controller.
    ~PayloadController();

    PayloadController(const PayloadController&) = delete;
    PayloadController& operator=(const PayloadController&) = delete;

    // Every setting at one instant; payloadSize is payloadSizeGet's value at that instant.
    PayloadSettings snapshot() const;

    // Queries of the streaming side; they never throw.
    uint32_t payloadSizeGet() const;
    bool isComponentEnabled(EComponent component) const;
    EPixelFormat getPixelFormat(EComponent component) const;
    float getScan3dInvalidDataValue(EScan3dCoordinate coordinate) const;

    // The functions bound into the registers. A refused value or a write to a read-only
    // register stores the last error (-1019, respectively -1001) and throws.
    uint32_t componentSelectorGet() const;
    void componentSelectorSet(uint32_t value);
    uint32_t componentEnableGet() const;
    void componentEnableSet(uint32_t value);
    uint32_t componentIsAvailableGet(uint32_t component) const;
    void componentIsAvailableSet(uint32_t value);
    uint32_t pixelFormatGet() const;
    void pixelFormatSet(uint32_t value);
    uint32_t pixelFormatIsAvailableGet(uint32_t format) const;
    void pixelFormatIsAvailableSet(uint32_t value);
    uint32_t scan3dOutputModeGet() const;
    void scan3dOutputModeSet(uint32_t value);
    uint32_t scan3dOutputModeIsAvailableGet(uint32_t mode) const;
    void scan3dOutputModeIsAvailableSet(uint32_t value);
    uint32_t scan3dDistanceUnitGet() const;
    void scan3dDistanceUnitSet(uint32_t value);
    uint32_t scan3dDistanceUnitIsAvailableGet(uint32_t unit) const;
    void scan3dDistanceUnitIsAvailableSet(uint32_t value);
    uint32_t scan3dCoordinateSelectorGet() const;
    void scan3dCoordinateSelectorSet(uint32_t value);
    uint32_t scan3dCoordinateSelectorIsAvailableGet(uint32_t coordinate) const;
    void scan3dCoordinateSelectorIsAvailableSet(uint32_t value);
    float scan3dCoordinateScaleGet() const;
    void scan3dCoordinateScaleSet(float value);
    float scan3dInvalidDataValueGet() const;
    void scan3dInvalidDataValueSet(float value);
    float scan3dAxisMinGet() const;
    void scan3dAxisMinSet(float value);
    float scan3dAxisMaxGet() const;
    void scan3dAxisMaxSet(float value);
    void payloadSizeSet(uint32_t value);
    uint32_t widthGet() const;
    void widthSet(uint32_t value);
    uint32_t heightGet() const;
    void heightSet(uint32_t value);
    uint32_t widthMaxGet() const;
    void widthMaxSet(uint32_t value);
    uint32_t heightMaxGet() const;
    void heightMaxSet(uint32_t value);

private:
    // Everything a setter may change; a refused chain restores it whole.
    struct Settings {
        uint32_t componentSelectorValue;
        std::map<uint32_t, bool> isComponentEnabled;
        std::map<uint32_t, uint32_t> pixelFormatValue;
        uint32_t scan3dOutputModeValue;
        uint32_t scan3dDistanceUnitValue;
        uint32_t scan3dCoordinateSelector;
        std::map<uint32_t, float> scan3dInvalidDataValue;
    };

    // Callers hold m_mutex.
    void setComponentSelector(uint32_t value);
    void setPixelFormat(uint32_t value);
    void setScan3dOutputMode(uint32_t value);
    void setScan3dDistanceUnit(uint32_t value);
    void setScan3dCoordinateSelector(uint32_t value);
    void updateScan3dOutputMode();
    void updateScan3dDistanceUnit();
    void updateScan3dCoordinateSelector();
    const std::set<uint32_t>& allowedPixelFormats() const;
    const std::set<uint32_t>& allowedOutputModes() const;
    const std::set<uint32_t>& allowedDistanceUnits() const;
    const std::set<uint32_t>& allowedCoordinates() const;
    uint32_t payloadSize() const;
    float coordinateScale() const;
    std::pair<float, float> calculateFoV() const;

    // Runs a setter's chain under the lock; on failure every setting is as before.
    template <typename Chain>
    void change(Chain chain);

    [[noreturn]] static void refuse(const std::string& message);
    [[noreturn]] static void refuseReadOnly(const std::string& message);
    [[noreturn]] static void inconsistent(const char* what, uint32_t value);

    void bindRegisters();
    void bindCoordinateRegisters();
    void unbindRegisters();

    mutable std::mutex m_mutex;
    RegMapPtr m_ptrRegMap;
    Settings m_settings;
    const std::map<uint32_t, bool> m_isComponentAvailable;
    const std::map<uint32_t, std::set<uint32_t>> m_availablePixelFormats;
    const std::map<uint32_t, std::set<uint32_t>> m_availableScan3dOutputModes;
    const std::map<uint32_t, std::set<uint32_t>> m_availableScan3dDistanceUnits;
    const std::map<uint32_t, std::set<uint32_t>> m_availableScan3dCoordinateSelectors;
    const std::map<uint32_t, float> m_scan3dCoordinateScale;
    uint32_t m_width = 640;
    uint32_t m_height = 480;
    const uint32_t m_widthMax = 640;
    const uint32_t m_heightMax = 480;
};

using PayloadControllerPtr = std::shared_ptr<PayloadController>;

}  // namespace ProducerHost

#endif
