#include <GenTLProducerBase/RegisterMap.h>
#include <GenTLProducerBase/GenTLTrace.h>

#include <algorithm>
#include <cstring>

namespace {

unsigned long long Dec(uint64_t a) { return static_cast<unsigned long long>(a); }

void CheckAddress(uint64_t uiAddress) {
    if (uiAddress == CRegisterMap::cInvalidAddress) throw std::invalid_argument("Address is invalid.");
}

}  // namespace

CRegisterMap::~CRegisterMap() { m_RegisterEntryPtrMap.clear(); }

void CRegisterMap::Clear() { m_RegisterEntryPtrMap.clear(); }

void CRegisterMap::AddRegs(uint64_t uiAddress, ACCESS iAccess, const void* pBuffer, size_t uiSize,
                           IRegisterSpace* pRegisterSpace) {
    CheckAddress(uiAddress);
    if (SearchForRegisterEntry(uiAddress, false, nullptr))
        throw std::runtime_error(MsgComposer("Register %llu already declared.", Dec(uiAddress)));
    std::unique_ptr<RegisterEntry> entry(new RegisterEntry);
    entry->access = iAccess;
    entry->pRegisterSpace = pRegisterSpace;
    if (pBuffer) {
        const size_t rounded = uiSize + ((4 - uiSize % 4) % 4);
        if (rounded < uiSize) throw std::length_error("Register block too large.");
        entry->buffer.assign(rounded, 0);
        if (uiSize) std::memcpy(entry->buffer.data(), pBuffer, uiSize);
    }
    m_RegisterEntryPtrMap.emplace(uiAddress, std::move(entry));
}

void CRegisterMap::AddRegs(uint64_t uiAddress, ACCESS iAccess, const char* pText, size_t uiSize,
                           IRegisterSpace* pRegisterSpace) {
    std::vector<uint8_t> block(uiSize, 0);
    if (pText && uiSize) {
        const size_t n = std::min(uiSize, strnlen(pText, uiSize) + 1);
        std::memcpy(block.data(), pText, std::min(n, uiSize));
    }
    // A size of 0 still declares an (empty) entry.
    AddRegs(uiAddress, iAccess, static_cast<const void*>(uiSize ? block.data() : nullptr), uiSize, pRegisterSpace);
}

void CRegisterMap::AddReg(uint64_t uiAddress, ACCESS iAccess, uint32_t uiValue, IRegisterSpace* pRegisterSpace) {
    AddRegs(uiAddress, iAccess, static_cast<const void*>(&uiValue), sizeof(uiValue), pRegisterSpace);
}

void CRegisterMap::AddReg64(uint64_t uiAddress, ACCESS iAccess, uint64_t uiValue, IRegisterSpace* pRegisterSpace) {
    AddRegs(uiAddress, iAccess, static_cast<const void*>(&uiValue), sizeof(uiValue), pRegisterSpace);
}

void CRegisterMap::GetMem(uint64_t uiAddress, void* pBuffer, size_t uiSize) {
    GetMemImpl(uiAddress, pBuffer, uiSize, false);
}

void CRegisterMap::SetMem(uint64_t uiAddress, const void* pBuffer, size_t uiSize) {
    SetMemImpl(uiAddress, pBuffer, uiSize, false);
}

void CRegisterMap::SetMem(uint64_t uiAddress, const char* pText) {
    const char* text = pText ? pText : "";
    SetMemImpl(uiAddress, text, std::strlen(text) + 1, false);
}

uint32_t CRegisterMap::GetReg(uint64_t uiAddress) {
    uint32_t value = 0;
    GetMemImpl(uiAddress, &value, sizeof(value), false);
    return value;
}

void CRegisterMap::SetReg(uint64_t uiAddress, uint32_t uiValue) {
    SetMemImpl(uiAddress, &uiValue, sizeof(uiValue), false);
}

void CRegisterMap::SetReg64(uint64_t uiAddress, uint64_t uiValue) {
    SetMemImpl(uiAddress, &uiValue, sizeof(uiValue), false);
}

void CRegisterMap::ReadViaPort(uint64_t uiAddress, void* pBuffer, size_t uiSize) {
    GetMemImpl(uiAddress, pBuffer, uiSize, true);
}

void CRegisterMap::WriteViaPort(uint64_t uiAddress, const void* pBuffer, size_t uiSize) {
    SetMemImpl(uiAddress, pBuffer, uiSize, true);
}

void CRegisterMap::GetMemImpl(uint64_t uiAddress, void* pBuffer, size_t uiSize, bool externalAccess) {
    CheckAddress(uiAddress);
    uint64_t start = 0;
    RegisterEntry* entry = SearchForRegisterEntry(uiAddress, true, &start);
    if (!entry) throw std::invalid_argument(MsgComposer("Register %llu is not available.", Dec(uiAddress)));
    if (externalAccess && !(entry->access & ACCESS_READ))
        throw access_error(MsgComposer("Register %llu is not readable.", Dec(uiAddress)));
    // offset never exceeds the block length (the entry contains the address, or starts
    // at it); comparing against the room left cannot overflow for any consumer size.
    const uint64_t offset = uiAddress - start;
    const size_t length = entry->buffer.size();
    if (offset > length || uiSize > length - offset)
        throw std::out_of_range(MsgComposer("Register %llu read access range error.", Dec(uiAddress)));
    if (externalAccess && entry->pRegisterSpace) {
        entry->pRegisterSpace->RegisterSpaceRead(start, entry->buffer.data(), length);
        // The callback runs module code; never copy from an entry it replaced.
        entry = SearchForRegisterEntry(start, false, nullptr);
        if (!entry || entry->buffer.size() != length)
            throw std::invalid_argument(MsgComposer("Register %llu is not available.", Dec(uiAddress)));
    }
    if (uiSize) std::memcpy(pBuffer, entry->buffer.data() + offset, uiSize);
}

void CRegisterMap::SetMemImpl(uint64_t uiAddress, const void* pBuffer, size_t uiSize, bool externalAccess) {
    CheckAddress(uiAddress);
    uint64_t start = 0;
    RegisterEntry* entry = SearchForRegisterEntry(uiAddress, true, &start);
    if (!entry) throw std::invalid_argument(MsgComposer("Register %llu is not available.", Dec(uiAddress)));
    if (externalAccess && !(entry->access & ACCESS_WRITE))
        throw access_error(MsgComposer("Register %llu is not writable.", Dec(uiAddress)));
    const uint64_t offset = uiAddress - start;
    const size_t length = entry->buffer.size();
    if (offset > length || uiSize > length - offset)
        throw std::out_of_range(MsgComposer("Register %llu write access range error.", Dec(uiAddress)));
    if (!externalAccess) {
        if (uiSize) std::memcpy(entry->buffer.data() + offset, pBuffer, uiSize);
        return;
    }
    // The undo copy belongs to this call: a callback that writes the same map again
    // (even the same entry) cannot overwrite it.
    std::vector<uint8_t> shadow(entry->buffer);
    if (uiSize) std::memcpy(entry->buffer.data() + offset, pBuffer, uiSize);
    if (!entry->pRegisterSpace) return;
    try {
        entry->pRegisterSpace->RegisterSpaceWrite(start, entry->buffer.data(), length);
    } catch (...) {
        // The callback may have declared or cleared entries; restore only an entry that
        // is still the one written.
        RegisterEntry* again = SearchForRegisterEntry(start, false, nullptr);
        if (again == entry && entry->buffer.size() == shadow.size()) entry->buffer = shadow;
        throw;
    }
}

CRegisterMap::RegisterEntry* CRegisterMap::SearchForRegisterEntry(uint64_t uiStartAddress, bool search,
                                                                  uint64_t* pStartAddressOfEntry) {
    auto exact = m_RegisterEntryPtrMap.find(uiStartAddress);
    if (exact != m_RegisterEntryPtrMap.end()) {
        if (pStartAddressOfEntry) *pStartAddressOfEntry = exact->first;
        return exact->second.get();
    }
    if (!search) return nullptr;
    for (auto it = m_RegisterEntryPtrMap.begin(); it != m_RegisterEntryPtrMap.end() && it->first <= uiStartAddress;
         ++it) {
        const uint64_t offset = uiStartAddress - it->first;
        if (offset < it->second->buffer.size()) {
            if (pStartAddressOfEntry) *pStartAddressOfEntry = it->first;
            return it->second.get();
        }
    }
    return nullptr;
}

void CRegisterMap::SetTextRegisters(const std::vector<std::pair<uint64_t, std::string>>& texts) {
    for (const auto& t : texts) {
        CheckAddress(t.first);
        RegisterEntry* entry = SearchForRegisterEntry(t.first, false, nullptr);
        if (!entry) throw std::invalid_argument(MsgComposer("Register %llu is not available.", Dec(t.first)));
        if (t.second.size() + 1 > entry->buffer.size())
            throw std::out_of_range(MsgComposer("Register %llu write access range error.", Dec(t.first)));
    }
    for (const auto& t : texts) {
        RegisterEntry* entry = SearchForRegisterEntry(t.first, false, nullptr);
        std::fill(entry->buffer.begin(), entry->buffer.end(), 0);
        std::memcpy(entry->buffer.data(), t.second.c_str(), t.second.size() + 1);
    }
}
