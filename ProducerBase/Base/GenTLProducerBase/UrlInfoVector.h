// A port's list of XML URL records, in the order they were added.
#ifndef GENTLPRODUCERBASE_URLINFOVECTOR_H
#define GENTLPRODUCERBASE_URLINFOVECTOR_H

#include <GenTLProducerBase/ModuleInterfaces.h>

#include <vector>

class CUrlInfoVector {
public:
    // The URL texts, each followed by a NUL, then one more NUL; a null buffer asks for
    // the size, a smaller one gives GC_ERR_INVALID_PARAMETER.
    virtual GC_ERROR GetPortURL(char* sURL, size_t* piSize);
    virtual GC_ERROR GetPortURLInfo(uint32_t iURLIndex, URL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                    size_t* piSize);

    // Empty records are ignored: an entry is never empty.
    void addUrl(const EnumerationInfoPtr& psUrl);
    size_t GetNumPortURLs() const { return m_urls.size(); }
    void Clear() { m_urls.clear(); }

    // Only ever a member, never deleted through this type.
    ~CUrlInfoVector() {}

private:
    std::vector<EnumerationInfoPtr> m_urls;
};

#endif
