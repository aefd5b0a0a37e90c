// Record of one description file of a port, behind GCGetPortURLInfo. Its URL reads
// "local:///<file>;<start>;<size>[?SchemaVersion=<major>.<minor>.0]", numbers in
// lower-case hexadecimal.
#ifndef GENTLPRODUCERBASE_DEFAULTURLINFO_H
#define GENTLPRODUCERBASE_DEFAULTURLINFO_H

#include <GenTLProducerBase/ModuleInterfaces.h>

#include <string>

class CDefaultUrlInfo : public IEnumerationInfo {
public:
    // sha1: the file's SHA-1 as 40 hexadecimal digits, or null when unknown.
    CDefaultUrlInfo(const char* fileName, uint64_t xmlStartAddress, size_t xmlSize, uint32_t schemaMajor,
                    uint32_t schemaMinor, uint32_t fileMajor, uint32_t fileMinor, uint32_t fileSubminor,
                    bool withSchema, const char* sha1);

    GC_ERROR GetInfo(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetInfoPrivate(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) override;
    const char* GetIdentifier() override;
    EnumerationInfoPtr Clone() override;

private:
    std::string m_url;
    std::string m_sha1;
    std::string m_fileName;
    uint64_t m_xmlStartAddress;
    size_t m_xmlSize;
    uint32_t m_schemaMajor;
    uint32_t m_schemaMinor;
    uint32_t m_fileMajor;
    uint32_t m_fileMinor;
    uint32_t m_fileSubminor;
};

#endif
