#include "CameraDevicePortGEV.h"

#include "DeviceGEV.h"

#include <GenTLProducerBase/DefaultUrlInfo.h>
#include <GenTLProducerBase/EnumerationInfoQuery.h>
#include <GenTLProducerBase/GenTLTrace.h>

#include "ByteOrder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

const uint32_t cTracePort = 0x10;
const uint32_t cTraceErrors = 0x20;
const uint64_t cAddressSpaceEnd = uint64_t(1) << 32;  // GVCP addresses are 32 bits

bool IsError(GXSTATUS status) { return (status >> 30) == 3; }

using PlatformHelper::LoadBigEndian32;
using PlatformHelper::StoreBigEndian32;

// A whole field of hexadecimal digits (an optional 0x prefix allowed) that fits 32 bits.
bool ParseHex32(const std::string& text, uint64_t* pValue) {
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
    if (digits.empty() || digits.size() > 8) return false;
    uint64_t value = 0;
    for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        value =
            value * 16 + uint64_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    *pValue = value;
    return true;
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

bool SplitUrl(const std::string& url, std::string& first, std::string& second) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos) return false;
    first = url.substr(0, colon);
    second = url.substr(colon + 1);
    return true;
}

bool IsLocalUrl(const std::string& s) { return s.size() >= 5 && EqualsIgnoringCase(s.substr(0, 5), "local"); }

bool CCameraDevicePortGEV::ParseFirstUrl(const std::string& url, FirstUrl* pResult) {
    std::string scheme;
    std::string rest;
    if (!SplitUrl(url, scheme, rest) || !EqualsIgnoringCase(scheme, "local")) return false;
    // A query such as "?SchemaVersion=1.1.0" follows the location; the extension
    // belongs to the file name, not to the version number.
    rest = rest.substr(0, rest.find('?'));
    const size_t firstSemicolon = rest.find(';');
    if (firstSemicolon == std::string::npos) return false;
    std::string file = rest.substr(0, firstSemicolon);
    file.erase(0, file.find_first_not_of('/'));
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot + 1 >= file.size()) return false;
    const std::string numbers = rest.substr(firstSemicolon + 1);
    const size_t secondSemicolon = numbers.find(';');
    if (secondSemicolon == std::string::npos) return false;
    uint64_t address = 0;
    uint64_t length = 0;
    if (!ParseHex32(numbers.substr(0, secondSemicolon), &address) ||
        !ParseHex32(numbers.substr(secondSemicolon + 1), &length))
        return false;
    if (length == 0 || address + ((length + 3) & ~uint64_t(3)) > cAddressSpaceEnd) return false;
    if (pResult) {
        pResult->extension = file.substr(dot);
        pResult->address = address;
        pResult->length = length;
    }
    return true;
}

CCameraDevicePortGEV::CCameraDevicePortGEV(Gx::ControlChannel* pControlChannel, EnumerationInfoPtr psDeviceInfo,
                                           DEVICE_ACCESS_STATUS_LIST nAccessStatus)
    : m_bUseSchema1LittleEndianHack(true),
      m_pControlChannel(pControlChannel),
      m_psDeviceInfo(psDeviceInfo),
      m_nAccessStatus(nAccessStatus),
      m_isBadMode(false),
      m_xmlAddress(0),
      m_xmlLength(0) {}

CCameraDevicePortGEV::~CCameraDevicePortGEV() {
    scoped_lock lock(m_lock);
    m_urlInfos.Clear();
    m_psDeviceInfo.reset();
}

void CCameraDevicePortGEV::SetPortInfo() {
    scoped_lock lock(m_lock);
    const std::string vendor = GetStringFromEnumerationInfo(m_psDeviceInfo, DEVICE_INFO_VENDOR, false);
    const std::string model = GetStringFromEnumerationInfo(m_psDeviceInfo, DEVICE_INFO_MODEL, false);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Big, "Korvel GEV Device Port", "Device", "Device", vendor.c_str(),
                                            model.c_str(), "1.0.0.0", "GEV", "Korvel GEV GenTL Producer"));
}

GC_ERROR CCameraDevicePortGEV::Initialize() {
    scoped_lock lock(m_lock);
    SetPortInfo();
    if (!m_pControlChannel) {
        m_initialized = true;
        return GC_ERR_SUCCESS;
    }
    std::vector<char> text(cFirstUrlSize + 1, '\0');
    if (m_pControlChannel->ReadMem(cFirstUrlAddress, text.data(), cFirstUrlSize) != GX_STATUS_SUCCESS)
        throw std::runtime_error("Failed to read URL1");
    const std::string url(text.data(), strnlen(text.data(), cFirstUrlSize));
    FirstUrl location;
    if (!ParseFirstUrl(url, &location)) {
        if (GenTLTraceOn(cTracePort, 1)) GenTLTrace("Unsupported First URL '%s'.", url.c_str());
        return GC_ERR_IO;
    }
    const size_t rounded = static_cast<size_t>((location.length + 3) & ~uint64_t(3));
    const std::string fileName = "DeviceGEV" + location.extension;
    m_urlInfos.addUrl(EnumerationInfoPtr(
        new CDefaultUrlInfo(fileName.c_str(), location.address, rounded, 1, 0, 1, 0, 0, true, nullptr)));
    m_xmlAddress = location.address;
    m_xmlLength = location.length;
    m_initialized = true;
    return GC_ERR_SUCCESS;
}

void CCameraDevicePortGEV::Destroy() {
    scoped_lock lock(m_lock);
    m_urlInfos.Clear();
    m_initialized = false;
}

void CCameraDevicePortGEV::UseStandardEndianessMechanism(bool bOn) {
    scoped_lock lock(m_lock);
    m_bUseSchema1LittleEndianHack = !bOn;
    if (GenTLTraceOn(cTracePort, 3)) GenTLTrace("Setting Endianess mechanism to %s.", bOn ? "standard" : "legacy");
}

GC_ERROR CCameraDevicePortGEV::TransportFailure(GXSTATUS status) {
    if (GenTLTraceOn(cTraceErrors, 1)) {
        char head[32];
        std::snprintf(head, sizeof(head), "Error 0x%x: ", static_cast<unsigned>(status));
        GenTLTrace("%s%s", head, CDeviceGEV::GxStatus2Msg(status).c_str());
    }
    return GC_ERR_IO;
}

GC_ERROR CCameraDevicePortGEV::ReadCamera(uint64_t iAddress, void* pBuffer, size_t size) {
    uint8_t* bytes = static_cast<uint8_t*>(pBuffer);
    const uint64_t xmlEnd = m_xmlAddress + m_xmlLength;
    const uint64_t paddedEnd = m_xmlAddress + ((m_xmlLength + 3) & ~uint64_t(3));
    GXSTATUS status = GX_STATUS_SUCCESS;
    if (m_xmlLength && iAddress >= m_xmlAddress && iAddress < paddedEnd && iAddress + size > xmlEnd) {
        // The 1 to 3 bytes between the end of the description and its rounded size are
        // zeros of our own: the camera is never asked for them. Whole words of the file
        // come from the camera, even from an address that is not word aligned in it.
        const size_t head = static_cast<size_t>(std::min<uint64_t>(size, paddedEnd - iAddress));
        const size_t inside = static_cast<size_t>(iAddress < xmlEnd ? xmlEnd - iAddress : 0);
        const size_t count = std::min<size_t>(head, (inside + 3) & ~size_t(3));
        std::memset(bytes + inside, 0, head - inside);
        if (count != 0) {
            std::vector<uint8_t> words(count);
            status = m_pControlChannel->ReadMem(static_cast<uint32_t>(iAddress), words.data(), count);
            if (status != GX_STATUS_SUCCESS) return TransportFailure(status);
            std::memcpy(bytes, words.data(), inside);
        }
        // Past the rounded size nothing is invented: the camera answers, or fails.
        if (head < size) {
            status = m_pControlChannel->ReadMem(static_cast<uint32_t>(paddedEnd), bytes + head, size - head);
        }
    } else if (m_bUseSchema1LittleEndianHack && size == 4) {
        const uint32_t address = static_cast<uint32_t>(iAddress);
        uint32_t value = 0;
        status = m_pControlChannel->ReadReg(&address, &value, 1);
        if (status == GX_STATUS_SUCCESS) StoreBigEndian32(value, bytes);
    } else {
        status = m_pControlChannel->ReadMem(static_cast<uint32_t>(iAddress), bytes, size);
    }
    return status == GX_STATUS_SUCCESS ? GC_ERR_SUCCESS : TransportFailure(status);
}

GC_ERROR CCameraDevicePortGEV::ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (m_nAccessStatus == DEVICE_ACCESS_STATUS_NOACCESS) return GC_ERR_ACCESS_DENIED;
    if (!m_pControlChannel) return GC_ERR_NOT_INITIALIZED;
    if (iAddress == cBadModeAddress) {
        if (!pBuffer || !piSize || *piSize != 1) return GC_ERR_INVALID_PARAMETER;
        *static_cast<uint8_t*>(pBuffer) = m_isBadMode ? 1 : 0;
        return GC_ERR_SUCCESS;
    }
    if (!piSize || *piSize % 4 != 0 || (!pBuffer && *piSize)) return GC_ERR_INVALID_PARAMETER;
    if (iAddress >= cAddressSpaceEnd || *piSize > cAddressSpaceEnd - iAddress) return GC_ERR_INVALID_ADDRESS;
    if (*piSize == 0) return GC_ERR_SUCCESS;
    return ReadCamera(iAddress, pBuffer, *piSize);
}

GC_ERROR CCameraDevicePortGEV::WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (m_nAccessStatus != DEVICE_ACCESS_STATUS_READWRITE && m_nAccessStatus != DEVICE_ACCESS_STATUS_OPEN_READWRITE)
        return GC_ERR_ACCESS_DENIED;
    if (!m_pControlChannel) return GC_ERR_NOT_INITIALIZED;
    if (!piSize || *piSize % 4 != 0 || (!pBuffer && *piSize)) return GC_ERR_INVALID_PARAMETER;
    if (iAddress >= cAddressSpaceEnd || *piSize > cAddressSpaceEnd - iAddress) return GC_ERR_INVALID_ADDRESS;
    const size_t size = *piSize;
    if (size == 0) return GC_ERR_SUCCESS;
    const uint8_t* bytes = static_cast<const uint8_t*>(pBuffer);
    // Whatever form the write takes, a new heartbeat timeout must reach the channel
    // first, or the heartbeat would run on the old period.
    if (iAddress <= cHeartbeatAddress && iAddress + size >= cHeartbeatAddress + 4) {
        const uint32_t timeout = LoadBigEndian32(bytes + (cHeartbeatAddress - iAddress));
        const GXSTATUS status = m_pControlChannel->SetHeartbeatTimeout(timeout);
        if (IsError(status)) return TransportFailure(status);
    }
    GXSTATUS status = GX_STATUS_SUCCESS;
    if (m_bUseSchema1LittleEndianHack && size == 4) {
        const uint32_t address = static_cast<uint32_t>(iAddress);
        const uint32_t value = LoadBigEndian32(bytes);
        status = m_pControlChannel->WriteReg(&address, &value, 1);
    } else {
        status = m_pControlChannel->WriteMem(static_cast<uint32_t>(iAddress), bytes, size);
    }
    return status == GX_STATUS_SUCCESS ? GC_ERR_SUCCESS : TransportFailure(status);
}
