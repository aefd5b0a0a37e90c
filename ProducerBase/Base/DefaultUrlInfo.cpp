#include <GenTLProducerBase/DefaultUrlInfo.h>
#include <GenTLProducerBase/InfoAnswer.h>

#include <cctype>
#include <sstream>

namespace {

// The 20 digest bytes of a 40-digit hexadecimal text; false for any other text.
bool DigestFromHex(const std::string& text, uint8_t (&digest)[20]) {
    if (text.size() != 40) return false;
    for (size_t i = 0; i < 20; ++i) {
        unsigned value = 0;
        for (size_t k = 0; k < 2; ++k) {
            const int c = std::tolower(static_cast<unsigned char>(text[2 * i + k]));
            unsigned nibble;
            if (c >= '0' && c <= '9')
                nibble = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                nibble = unsigned(c - 'a' + 10);
            else
                return false;
            value = value * 16 + nibble;
        }
        digest[i] = static_cast<uint8_t>(value);
    }
    return true;
}

}  // namespace

CDefaultUrlInfo::CDefaultUrlInfo(const char* fileName, uint64_t xmlStartAddress, size_t xmlSize, uint32_t schemaMajor,
                                 uint32_t schemaMinor, uint32_t fileMajor, uint32_t fileMinor, uint32_t fileSubminor,
                                 bool withSchema, const char* sha1)
    : m_sha1(sha1 ? sha1 : ""),
      m_fileName(fileName),
      m_xmlStartAddress(xmlStartAddress),
      m_xmlSize(xmlSize),
      m_schemaMajor(schemaMajor),
      m_schemaMinor(schemaMinor),
      m_fileMajor(fileMajor),
      m_fileMinor(fileMinor),
      m_fileSubminor(fileSubminor) {
    std::ostringstream url;
    url << std::hex << std::nouppercase << "local:///" << m_fileName << ';' << m_xmlStartAddress << ';' << m_xmlSize;
    if (withSchema) url << "?SchemaVersion=" << m_schemaMajor << '.' << m_schemaMinor << ".0";
    m_url = url.str();
}

GC_ERROR CDefaultUrlInfo::GetInfo(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
        case URL_INFO_URL:
            return SetString(piType, pBuffer, piSize, m_url, "URL_INFO_URL");
        case URL_INFO_SCHEMA_VER_MAJOR:
            return SetInt(piType, pBuffer, piSize, int32_t(m_schemaMajor), "URL_INFO_SCHEMA_VER_MAJOR");
        case URL_INFO_SCHEMA_VER_MINOR:
            return SetInt(piType, pBuffer, piSize, int32_t(m_schemaMinor), "URL_INFO_SCHEMA_VER_MINOR");
        case URL_INFO_FILE_VER_MAJOR:
            return SetInt(piType, pBuffer, piSize, int32_t(m_fileMajor), "URL_INFO_FILE_VER_MAJOR");
        case URL_INFO_FILE_VER_MINOR:
            return SetInt(piType, pBuffer, piSize, int32_t(m_fileMinor), "URL_INFO_FILE_VER_MINOR");
        case URL_INFO_FILE_VER_SUBMINOR:
            return SetInt(piType, pBuffer, piSize, int32_t(m_fileSubminor), "URL_INFO_FILE_VER_SUBMINOR");
        case URL_INFO_FILE_SHA1_HASH: {
            // The standard answers the 20 digest bytes, not their text.
            uint8_t digest[20];
            if (!DigestFromHex(m_sha1, digest)) return NotAnswered(piType, piSize);
            return SetBuffer(piType, pBuffer, piSize, digest, sizeof(digest));
        }
        case URL_INFO_FILE_REGISTER_ADDRESS:
            return SetInt64(piType, pBuffer, piSize, m_xmlStartAddress, "URL_INFO_FILE_REGISTER_ADDRESS");
        case URL_INFO_FILE_SIZE:
            return SetInt64(piType, pBuffer, piSize, uint64_t(m_xmlSize), "URL_INFO_FILE_SIZE");
        case URL_INFO_SCHEME:
            return SetInt(piType, pBuffer, piSize, URL_SCHEME_LOCAL, "URL_INFO_SCHEME");
        case URL_INFO_FILENAME:
            return SetString(piType, pBuffer, piSize, m_fileName, "URL_INFO_FILENAME");
        default:
            return NotAnswered(piType, piSize);
    }
}

GC_ERROR CDefaultUrlInfo::GetInfoPrivate(int32_t, int32_t*, void*, size_t*) { return GC_ERR_NOT_IMPLEMENTED; }

const char* CDefaultUrlInfo::GetIdentifier() { return m_url.c_str(); }

EnumerationInfoPtr CDefaultUrlInfo::Clone() { return EnumerationInfoPtr(new CDefaultUrlInfo(*this)); }
