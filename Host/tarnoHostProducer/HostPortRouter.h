// Where an access of the ToF remote device port goes: the host register table first, the
// camera behind it. An access that starts inside a host register is the table's alone,
// whatever the table answers, so camera memory never shows through a host register and
// a write the table refuses is never repeated on the camera.
#pragma once

#include <RegisterMap/RegisterMap.h>

#include <GenTLProducerBase/LastError.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace ProducerHost {

class CHostPortRouter {
public:
    using CameraRead = std::function<GC_ERROR(uint64_t address, void* buffer, size_t* size)>;
    using CameraWrite = std::function<GC_ERROR(uint64_t address, const void* buffer, size_t* size)>;

    CHostPortRouter(std::shared_ptr<register_layer::RegisterMap> hostTable, CameraRead cameraRead,
                    CameraWrite cameraWrite);

    // Host registers in [start, start + size) refuse every write (the host description).
    void SetReadOnlyRange(uint64_t start, uint64_t size);

    // GenTL port semantics: the result code; -10001 when the host table refused, with the
    // last error set by whoever refused (or a text of our own when no one did).
    GC_ERROR Read(uint64_t address, void* buffer, size_t* size);
    GC_ERROR Write(uint64_t address, const void* buffer, size_t* size);

    // True when a host register covers the address.
    bool IsHostAddress(uint64_t address) const;

private:
    std::shared_ptr<register_layer::RegisterMap> m_hostTable;
    CameraRead m_cameraRead;
    CameraWrite m_cameraWrite;
    uint64_t m_readOnlyStart;
    uint64_t m_readOnlySize;
};

}  // namespace ProducerHost
