// Register I/O that aravis' node map reads and writes through: an in-memory space
// for the description-only tests, a module port of a loaded producer for the
// end-to-end ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace module_xml {

class RegisterIo {
public:
    virtual ~RegisterIo() = default;

    // False with a reason in LastError() when the access is refused.
    virtual bool Read(uint64_t address, void* buffer, size_t size) = 0;
    virtual bool Write(uint64_t address, const void* buffer, size_t size) = 0;
    virtual const std::string& LastError() const = 0;
};

}  // namespace module_xml
