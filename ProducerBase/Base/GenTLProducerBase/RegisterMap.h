// Register space of one module: byte blocks keyed by start address, with access rights
// and an optional register-space callback. External access (the consumer's port reads
// and writes) checks the rights and runs the callback; internal access (the module's
// own code) does neither. Every failure is an exception. No lock: the owning module's
// lock covers every call.
#ifndef GENTLPRODUCERBASE_REGISTERMAP_H
#define GENTLPRODUCERBASE_REGISTERMAP_H

#include <GenTLProducerBase/ModuleInterfaces.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class CRegisterMap {
public:
    // Thrown by external access to an entry that lacks the needed right.
    class access_error : public std::runtime_error {
    public:
        explicit access_error(const std::string& what) : std::runtime_error(what) {}
    };

    enum ACCESS { ACCESS_NOTPRESENT = 0, ACCESS_READ = 1, ACCESS_WRITE = 2, ACCESS_READWRITE = 3 };

    struct RegisterEntry {
        ACCESS access = ACCESS_NOTPRESENT;
        std::vector<uint8_t> buffer;
        IRegisterSpace* pRegisterSpace = nullptr;  // not owned: the module itself
    };

    static const uint64_t cInvalidAddress = ~uint64_t(0);

    CRegisterMap() {}
    CRegisterMap(const CRegisterMap&) = delete;
    CRegisterMap& operator=(const CRegisterMap&) = delete;
    virtual ~CRegisterMap();

    virtual void Clear();
    // Declares one block; the stored block is uiSize rounded up to a multiple of four,
    // zero-filled. A null pBuffer declares an empty entry.
    virtual void AddRegs(uint64_t uiAddress, ACCESS iAccess, const void* pBuffer, size_t uiSize,
                         IRegisterSpace* pRegisterSpace);
    // A block of uiSize bytes holding the text, truncated without NUL when it does not fit.
    virtual void AddRegs(uint64_t uiAddress, ACCESS iAccess, const char* pText, size_t uiSize,
                         IRegisterSpace* pRegisterSpace);
    virtual void AddReg(uint64_t uiAddress, ACCESS iAccess, uint32_t uiValue, IRegisterSpace* pRegisterSpace);
    virtual void AddReg64(uint64_t uiAddress, ACCESS iAccess, uint64_t uiValue, IRegisterSpace* pRegisterSpace);
    virtual void GetMem(uint64_t uiAddress, void* pBuffer, size_t uiSize);
    virtual void SetMem(uint64_t uiAddress, const void* pBuffer, size_t uiSize);
    // Writes the text with its NUL.
    virtual void SetMem(uint64_t uiAddress, const char* pText);
    virtual uint32_t GetReg(uint64_t uiAddress);
    virtual void SetReg(uint64_t uiAddress, uint32_t uiValue);
    virtual void SetReg64(uint64_t uiAddress, uint64_t uiValue);
    virtual void ReadViaPort(uint64_t uiAddress, void* pBuffer, size_t uiSize);
    virtual void WriteViaPort(uint64_t uiAddress, const void* pBuffer, size_t uiSize);
    virtual void GetMemImpl(uint64_t uiAddress, void* pBuffer, size_t uiSize, bool externalAccess);
    virtual void SetMemImpl(uint64_t uiAddress, const void* pBuffer, size_t uiSize, bool externalAccess);

    // The entry starting at the address or, with search, the lowest-starting entry that
    // contains it; null when none.
    RegisterEntry* SearchForRegisterEntry(uint64_t uiStartAddress, bool search, uint64_t* pStartAddressOfEntry);

    size_t GetEntryCount() const { return m_RegisterEntryPtrMap.size(); }

    // Internal write of several text registers at once, each zero-filled to its block
    // length: either every text fits (with its NUL) and all are written, or none is and
    // std::out_of_range/std::invalid_argument is thrown as for a single write.
    void SetTextRegisters(const std::vector<std::pair<uint64_t, std::string>>& texts);

private:
    std::map<uint64_t, std::unique_ptr<RegisterEntry>> m_RegisterEntryPtrMap;
};

#endif
