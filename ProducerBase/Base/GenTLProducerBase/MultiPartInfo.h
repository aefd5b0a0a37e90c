// The part list of a multi-part buffer.
#ifndef GENTLPRODUCERBASE_MULTIPARTINFO_H
#define GENTLPRODUCERBASE_MULTIPARTINFO_H

#include <cstddef>
#include <cstdint>

struct MultiPartInfo {
    static constexpr size_t MAX_PARTS = 10;

    struct Part {
        void* m_pBase;
        size_t m_nSize;
        int32_t m_nDataType;
        uint64_t m_nSource;
        uint64_t m_nDataFormat;
        size_t m_nWidth;
        size_t m_nHeight;
        size_t m_nXOffset;
        size_t m_nYOffset;
        size_t m_nXPadding;
    };

    size_t m_nNumParts;  // 0 when the buffer is not multi-part; never above MAX_PARTS
    Part m_Part[MAX_PARTS];

    MultiPartInfo() { Reset(); }
    void Reset() {
        m_nNumParts = 0;
        for (auto& p : m_Part) p = Part{nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    }
};

#endif
