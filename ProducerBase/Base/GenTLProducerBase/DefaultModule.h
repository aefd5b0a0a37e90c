// Common part of every GenTL module: its own register map served through the port,
// its parent's and its own handle, and default event registration.
#ifndef GENTLPRODUCERBASE_DEFAULTMODULE_H
#define GENTLPRODUCERBASE_DEFAULTMODULE_H

#include <GenTLProducerBase/DefaultPort.h>
#include <GenTLProducerBase/ProducerHooks.h>
#include <GenTLProducerBase/RegisterMap.h>

#include <string>
#include <vector>

template <class T>
class CDefaultModule : public CDefaultPort<T> {
public:
    explicit CDefaultModule(GenTLHandle_t hParent) : m_hParent(hParent), m_hThis(nullptr) {}

    virtual ~CDefaultModule() {
        scoped_lock lock(this->m_lock);
        DestroyInternal();
    }

    // The read delivers all *piSize bytes or fails with an exception of the register
    // map, which the port functions turn into a code.
    GC_ERROR ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) override {
        scoped_lock lock(this->m_lock);
        if (!this->m_initialized) return GC_ERR_NOT_INITIALIZED;
        if (!piSize) return GC_ERR_INVALID_PARAMETER;
        m_oRegMap.ReadViaPort(iAddress, pBuffer, *piSize);
        return GC_ERR_SUCCESS;
    }

    GC_ERROR WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) override {
        scoped_lock lock(this->m_lock);
        if (!this->m_initialized) return GC_ERR_NOT_INITIALIZED;
        if (!piSize) return GC_ERR_INVALID_PARAMETER;
        m_oRegMap.WriteViaPort(iAddress, pBuffer, *piSize);
        return GC_ERR_SUCCESS;
    }

    GenTLHandle_t GetParentModuleHandle() override { return m_hParent; }
    GenTLHandle_t GetGenTLModuleHandle() override { return m_hThis; }
    void SetGenTLModuleHandle(GenTLHandle_t hThis) override {
        scoped_lock lock(this->m_lock);
        m_hThis = hThis;
    }

    GC_ERROR Initialize() override {
        scoped_lock lock(this->m_lock);
        return CDefaultPort<T>::Initialize();
    }

    void Destroy() override {
        scoped_lock lock(this->m_lock);
        DestroyInternal();
    }

    GC_ERROR Register(EVENT_TYPE, EVENT_HANDLE*) override {
        scoped_lock lock(this->m_lock);
        if (!this->m_initialized) return GC_ERR_NOT_INITIALIZED;
        return GC_ERR_NOT_IMPLEMENTED;
    }

    GC_ERROR Unregister(EVENT_TYPE) override {
        scoped_lock lock(this->m_lock);
        if (!this->m_initialized) return GC_ERR_NOT_INITIALIZED;
        return GC_ERR_NOT_IMPLEMENTED;
    }

    void DestroyInternal() {
        scoped_lock lock(this->m_lock);
        m_oRegMap.Clear();
        CDefaultPort<T>::DestroyInternal();
    }

protected:
    // Last step of every module's Initialize, after its own registers are declared:
    // refresh the port information, fetch the module description for its identifier
    // and map it read-only at the start address. A module without description gets no URL.
    void MapModuleXml(uint64_t startAddress) {
        scoped_lock lock(this->m_lock);
        this->SetPortInfo();
        const std::string id = this->m_psPortInfo ? this->m_psPortInfo->GetIdentifier() : "";
        std::vector<uint8_t> bytes;
        EnumerationInfoPtr psUrl;
        if (!GetXmlFileData(id.c_str(), bytes, psUrl, startAddress)) return;
        static const uint8_t none = 0;
        m_oRegMap.AddRegs(startAddress, CRegisterMap::ACCESS_READ,
                          static_cast<const void*>(bytes.empty() ? &none : bytes.data()), bytes.size(), nullptr);
        this->m_urlInfos.addUrl(psUrl);
    }

    CRegisterMap m_oRegMap;
    GenTLHandle_t m_hParent;
    GenTLHandle_t m_hThis;
};

#endif
