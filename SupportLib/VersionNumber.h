// Dotted version numbers ("2.0", "1.2.3.4"): parsing, extraction from free text, comparison.
#ifndef SUPPORTLIB_VERSIONNUMBER_H
#define SUPPORTLIB_VERSIONNUMBER_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace Util {

class VersionNumber {
public:
    // Invalid: no fields, text "0.0.0.0".
    VersionNumber();
    // Valid only when the whole text is two or more dot-separated decimal fields of 32 bits.
    explicit VersionNumber(const std::string& text);
    VersionNumber(uint32_t f0, uint32_t f1);
    VersionNumber(uint32_t f0, uint32_t f1, uint32_t f2);
    VersionNumber(uint32_t f0, uint32_t f1, uint32_t f2, uint32_t f3);
    VersionNumber(uint32_t f0, uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4);
    VersionNumber(const VersionNumber&) = default;
    VersionNumber& operator=(const VersionNumber&) = default;
    VersionNumber& operator=(const std::string& text);

    // The leftmost dotted number in the text, which is searched only up to its first NUL.
    // No match: an invalid number, and the output strings are left alone. Otherwise the
    // text before and after the number (up to the NUL) go to the given strings.
    static VersionNumber extractFromString(const std::string& text, std::string* before = nullptr,
                                           std::string* after = nullptr);

    bool isValid() const { return m_fields.size() >= 2; }
    size_t nFields() const { return m_fields.size(); }
    // The field at the index, 0 beyond the last one.
    uint32_t getField(size_t index) const { return index < m_fields.size() ? m_fields[index] : 0u; }
    uint32_t getMajor() const { return getField(0); }
    uint32_t getMinor() const { return getField(1); }
    uint32_t getSubminor() const { return getField(2); }
    uint32_t getPatch() const { return getField(3); }
    const std::string& str() const { return m_versionString; }

    // -1, 0 or 1; missing fields count as 0. Throws std::runtime_error when either is invalid.
    int compare(const VersionNumber& other) const;

private:
    void parse(const std::string& text);
    void updateVersionString();

    std::vector<uint32_t> m_fields;
    std::string m_versionString;
};

// False whenever either side is invalid (also for !=); they never throw.
bool operator==(const VersionNumber& a, const VersionNumber& b);
bool operator!=(const VersionNumber& a, const VersionNumber& b);
bool operator<(const VersionNumber& a, const VersionNumber& b);
bool operator>(const VersionNumber& a, const VersionNumber& b);
bool operator<=(const VersionNumber& a, const VersionNumber& b);
bool operator>=(const VersionNumber& a, const VersionNumber& b);
bool operator==(const std::string& a, const VersionNumber& b);
bool operator!=(const std::string& a, const VersionNumber& b);
bool operator<(const std::string& a, const VersionNumber& b);
bool operator>(const std::string& a, const VersionNumber& b);
bool operator<=(const std::string& a, const VersionNumber& b);
bool operator>=(const std::string& a, const VersionNumber& b);
bool operator==(const VersionNumber& a, const std::string& b);
bool operator!=(const VersionNumber& a, const std::string& b);
bool operator<(const VersionNumber& a, const std::string& b);
bool operator>(const VersionNumber& a, const std::string& b);
bool operator<=(const VersionNumber& a, const std::string& b);
bool operator>=(const VersionNumber& a, const std::string& b);
std::ostream& operator<<(std::ostream& os, const VersionNumber& v);

}  // namespace Util

#endif
