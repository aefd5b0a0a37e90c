#include <GenTLProducerBase/UrlInfoVector.h>

#include <cstring>
#include <string>

GC_ERROR CUrlInfoVector::GetPortURL(char* sURL, size_t* piSize) {
    std::string text;
    for (const auto& url : m_urls) {
        text += url->GetIdentifier();
        text.push_back('\0');
    }
    text.push_back('\0');
    // A port without URL records answers an empty list: two NUL bytes.
    if (m_urls.empty()) text.push_back('\0');
    if (!piSize) return GC_ERR_INVALID_PARAMETER;
    if (!sURL) {
        *piSize = text.size();
        return GC_ERR_SUCCESS;
    }
    if (*piSize < text.size()) return GC_ERR_INVALID_PARAMETER;
    std::memcpy(sURL, text.data(), text.size());
    *piSize = text.size();
    return GC_ERR_SUCCESS;
}

GC_ERROR CUrlInfoVector::GetPortURLInfo(uint32_t iURLIndex, URL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                        size_t* piSize) {
    if (iURLIndex >= m_urls.size()) return GC_ERR_INVALID_INDEX;
    return m_urls[iURLIndex]->GetInfo(iInfoCmd, piType, pBuffer, piSize);
}

void CUrlInfoVector::addUrl(const EnumerationInfoPtr& psUrl) {
    if (psUrl) m_urls.push_back(psUrl);
}
