// The register space behind the tarno camera's remote device port: one typed register for
// every register address of tarno_host.xml, each in the map and as a named member. Built
// forwarding every register to the camera register of the same node name; the payload
// controller then rebinds the registers it answers itself.
#ifndef TARNOHOSTPRODUCER_TARNOREGISTERS_H
#define TARNOHOSTPRODUCER_TARNOREGISTERS_H

#include <cstdint>
#include <memory>
#include <string>

#include <RegisterMap/ArrayRegister.h>
#include <RegisterMap/Register.h>
#include <RegisterMap/RegisterMap.h>

namespace ProducerHost {

class RegAccessForwarder;

class TarnoRegisters : public virtual register_layer::RegisterMap {
public:
    // Value kinds of the register list.
    using UIntRegister = register_layer::Register<unsigned int>;
    using FloatRegister = register_layer::Register<float>;
    using Str16Register = register_layer::ArrayRegister<unsigned char, 16>;
    using Str32Register = register_layer::ArrayRegister<unsigned char, 32>;
    using Str48Register = register_layer::ArrayRegister<unsigned char, 48>;
    using Str256Register = register_layer::ArrayRegister<unsigned char, 256>;

    // The values the host-served registers carry.
    enum ComponentSelector : uint32_t { Intensity = 0, Range = 1, Confidence = 2 };
    enum PixelFormat : uint32_t {
        Mono8 = 0x01080001,
        Mono12 = 0x01100005,
        Mono16 = 0x01100007,
        RGB8 = 0x02180014,
        Coord3D_ABC32f = 0x026000C0,
        Coord3D_C16 = 0x011000B8,
        Confidence8 = 0x010800C6,
        Confidence16 = 0x011000C7,
    };
    enum Scan3dDistanceUnit : uint32_t { Millimeter = 0, DeviceSpecific = 3 };
    enum Scan3dOutputMode : uint32_t { UncalibratedC = 0, CalibratedABC_Grid = 1, CalibratedC = 5 };
    enum Scan3dCoordinateSelector : uint32_t { CoordinateA = 0, CoordinateB = 1, CoordinateC = 2 };

    // Every register forwards through `forwarder`, which the table keeps alive.
    explicit TarnoRegisters(std::shared_ptr<RegAccessForwarder> forwarder);
    virtual ~TarnoRegisters();

    TarnoRegisters(const TarnoRegisters&) = delete;
    TarnoRegisters& operator=(const TarnoRegisters&) = delete;

    // Whether the camera's, respectively the host's, description holds the node name or the
    // address; false without a mapper.
    bool containsDeviceRegister(const std::string& name) const;
    bool containsDeviceRegister(uint64_t address) const;
    bool containsHostRegister(const std::string& name) const;
    bool containsHostRegister(uint64_t address) const;

    // The map's access; a refusal that stored no last error of its own (a size that does
    // not fit the register, an address no register covers) stores one here, so that the
    // port's "error already stored" result always has an error behind it.
    bool read(uint64_t address, void* data, size_t len) override;
    bool write(uint64_t address, const void* data, size_t len) override;

private:
    void storeRefusal(const char* access, uint64_t address, size_t len) const;

    std::shared_ptr<RegAccessForwarder> m_ptrForwarder;

public:
#define TARNO_REGISTER(name, address, kind, access, servedBy) const std::shared_ptr<kind##Register> name;
#include "TarnoRegisterList.def"
#undef TARNO_REGISTER
};

using RegMapPtr = std::shared_ptr<TarnoRegisters>;

}  // namespace ProducerHost

#endif
