#include <SupportLib/VersionNumber.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Util {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Fields of a text that is entirely "digits(.digits)+"; false otherwise, or when a field
// does not fit 32 bits (a wrapped field could pass a minimum-version check it should fail).
// Scanned by hand: a regular expression engine may recurse once per character.
bool splitFields(const std::string& text, std::vector<uint32_t>& fields) {
    fields.clear();
    size_t i = 0;
    while (true) {
        if (i >= text.size() || !isDigit(text[i])) return false;
        uint64_t value = 0;
        while (i < text.size() && isDigit(text[i])) {
            value = value * 10 + static_cast<uint64_t>(text[i] - '0');
            if (value > std::numeric_limits<uint32_t>::max()) return false;
            ++i;
        }
        fields.push_back(static_cast<uint32_t>(value));
        if (i == text.size()) break;
        if (text[i] != '.') return false;
        ++i;
    }
    return fields.size() >= 2;
}

}  // namespace

VersionNumber::VersionNumber() { updateVersionString(); }

VersionNumber::VersionNumber(const std::string& text) { parse(text); }

VersionNumber::VersionNumber(uint32_t f0, uint32_t f1) : m_fields{f0, f1} { updateVersionString(); }
VersionNumber::VersionNumber(uint32_t f0, uint32_t f1, uint32_t f2) : m_fields{f0, f1, f2} { updateVersionString(); }
VersionNumber::VersionNumber(uint32_t f0, uint32_t f1, uint32_t f2, uint32_t f3) : m_fields{f0, f1, f2, f3} {
    updateVersionString();
}
VersionNumber::VersionNumber(uint32_t f0, uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4)
    : m_fields{f0, f1, f2, f3, f4} {
    updateVersionString();
}

VersionNumber& VersionNumber::operator=(const std::string& text) {
    parse(text);
    return *this;
}

void VersionNumber::parse(const std::string& text) {
    if (!splitFields(text, m_fields)) m_fields.clear();
    updateVersionString();
}

void VersionNumber::updateVersionString() {
    if (m_fields.size() < 2) {
        m_versionString = "0.0.0.0";
        return;
    }
    m_versionString.clear();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (i > 0) m_versionString += '.';
        m_versionString += std::to_string(m_fields[i]);
    }
}

VersionNumber VersionNumber::extractFromString(const std::string& fullText, std::string* before, std::string* after) {
    // Register contents are NUL-padded: whatever follows the first NUL is not part of the text.
    const std::string text = fullText.substr(0, fullText.find('\0'));
    // Leftmost "digits.digits(.digits)*": a digit run can only start a match when a dot and
    // a digit follow the whole run, so runs are tried in order.
    size_t i = 0;
    while (i < text.size()) {
        if (!isDigit(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        if (i + 1 < text.size() && text[i] == '.' && isDigit(text[i + 1])) {
            while (i + 1 < text.size() && text[i] == '.' && isDigit(text[i + 1])) {
                ++i;
                while (i < text.size() && isDigit(text[i])) ++i;
            }
            if (before != nullptr) *before = text.substr(0, start);
            if (after != nullptr) *after = text.substr(i);
            return VersionNumber(text.substr(start, i - start));
        }
    }
    return VersionNumber();
}

int VersionNumber::compare(const VersionNumber& other) const {
    if (!isValid() || !other.isValid()) {
        throw std::runtime_error("Comparison of invalid version numbers is not defined.");
    }
    const size_t n = std::max(m_fields.size(), other.m_fields.size());
    for (size_t i = 0; i < n; ++i) {
        const uint32_t a = getField(i);
        const uint32_t b = other.getField(i);
        if (a < b) return -1;
        if (a > b) return 1;
    }
    return 0;
}

namespace {
// Both valid: their comparison in result.
bool comparable(const VersionNumber& a, const VersionNumber& b, int& result) {
    if (!a.isValid() || !b.isValid()) return false;
    result = a.compare(b);
    return true;
}
}  // namespace

bool operator==(const VersionNumber& a, const VersionNumber& b) {
    int r = 0;
    return comparable(a, b, r) && r == 0;
}
bool operator!=(const VersionNumber& a, const VersionNumber& b) {
    int r = 0;
    return comparable(a, b, r) && r != 0;
}
bool operator<(const VersionNumber& a, const VersionNumber& b) {
    int r = 0;
    return comparable(a, b, r) && r < 0;
}
bool operator>(const VersionNumber& a, const VersionNumber& b) {
    int r = 0;
    return comparable(a, b, r) && r > 0;
}
bool operator<=(const VersionNumber& a, const VersionNumber& b) {
    int r = 0;
    return comparable(a, b, r) && r <= 0;
}
bool operator>=(const VersionNumber& a, const VersionNumber& b) {
    int r = 0;
    return comparable(a, b, r) && r >= 0;
}

bool operator==(const std::string& a, const VersionNumber& b) { return VersionNumber(a) == b; }
bool operator!=(const std::string& a, const VersionNumber& b) { return VersionNumber(a) != b; }
bool operator<(const std::string& a, const VersionNumber& b) { return VersionNumber(a) < b; }
bool operator>(const std::string& a, const VersionNumber& b) { return VersionNumber(a) > b; }
bool operator<=(const std::string& a, const VersionNumber& b) { return VersionNumber(a) <= b; }
bool operator>=(const std::string& a, const VersionNumber& b) { return VersionNumber(a) >= b; }
bool operator==(const VersionNumber& a, const std::string& b) { return a == VersionNumber(b); }
bool operator!=(const VersionNumber& a, const std::string& b) { return a != VersionNumber(b); }
bool operator<(const VersionNumber& a, const std::string& b) { return a < VersionNumber(b); }
bool operator>(const VersionNumber& a, const std::string& b) { return a > VersionNumber(b); }
bool operator<=(const VersionNumber& a, const std::string& b) { return a <= VersionNumber(b); }
bool operator>=(const VersionNumber& a, const std::string& b) { return a >= VersionNumber(b); }

std::ostream& operator<<(std::ostream& os, const VersionNumber& v) { return os << v.str(); }

}  // namespace Util
