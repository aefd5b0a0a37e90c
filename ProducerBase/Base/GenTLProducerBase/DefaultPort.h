// Common part of every port: the module lock, the port information record and the
// list of XML URL records. Instantiated for the module interfaces and for IPort (the
// remote device port).
#ifndef GENTLPRODUCERBASE_DEFAULTPORT_H
#define GENTLPRODUCERBASE_DEFAULTPORT_H

#include <GenTLProducerBase/DefaultPortInfo.h>
#include <GenTLProducerBase/Lock.h>
#include <GenTLProducerBase/ModuleInterfaces.h>
#include <GenTLProducerBase/UrlInfoVector.h>

template <class T>
class CDefaultPort : public T {
public:
    CDefaultPort() : m_initialized(false) {}
    CDefaultPort(const CDefaultPort&) = delete;
    CDefaultPort& operator=(const CDefaultPort&) = delete;

    virtual ~CDefaultPort() {
        scoped_lock lock(m_lock);
        DestroyInternal();
        m_psPortInfo.reset();
    }

    GC_ERROR GetNumPortURLs(uint32_t* piNumURLs) override {
        scoped_lock lock(m_lock);
        if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
        if (!piNumURLs) return GC_ERR_INVALID_PARAMETER;
        *piNumURLs = static_cast<uint32_t>(m_urlInfos.GetNumPortURLs());
        return GC_ERR_SUCCESS;
    }

    GC_ERROR GetPortInfo(PORT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override {
        scoped_lock lock(m_lock);
        if (!m_initialized || !m_psPortInfo) return GC_ERR_NOT_INITIALIZED;
        return m_psPortInfo->GetInfo(iInfoCmd, piType, pBuffer, piSize);
    }

    GC_ERROR GetPortURL(char* sURL, size_t* piSize) override {
        scoped_lock lock(m_lock);
        if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
        return m_urlInfos.GetPortURL(sURL, piSize);
    }

    GC_ERROR GetPortURLInfo(uint32_t iURLIndex, URL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                            size_t* piSize) override {
        scoped_lock lock(m_lock);
        if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
        return m_urlInfos.GetPortURLInfo(iURLIndex, iInfoCmd, piType, pBuffer, piSize);
    }

#if defined(__clang__)
#pragma clang diagnostic push
// Initialize and Destroy override the module interfaces' slots and are new slots for IPort.
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
    // Sets the port information; the completing class marks the port initialised at the
    // end of its own Initialize.
    virtual GC_ERROR Initialize() {
        scoped_lock lock(m_lock);
        SetPortInfo();
        return GC_ERR_SUCCESS;
    }

    // Every concrete module and port replaces this record with its own.
    virtual void SetPortInfo() {
        scoped_lock lock(m_lock);
        m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Little, "DefaultPort", "PortModule", "Port", "OEM",
                                                "GenTL Producer", "1.0.0.0", "Custom", "Custom"));
    }

    virtual void Destroy() {
        scoped_lock lock(m_lock);
        DestroyInternal();
    }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

    void DestroyInternal() {
        scoped_lock lock(m_lock);
        m_urlInfos.Clear();
        m_initialized = false;
    }

protected:
    mutable Lock_t m_lock;
    CUrlInfoVector m_urlInfos;
    bool m_initialized;
    EnumerationInfoPtr m_psPortInfo;
};

#endif
