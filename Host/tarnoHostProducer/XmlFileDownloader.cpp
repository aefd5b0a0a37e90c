#include <tarnoHostProducer/XmlFileDownloader.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

namespace ProducerHost {

namespace {

std::vector<std::string> splitAtSeparators(const std::string& text) {
    std::vector<std::string> tokens;
    std::string current;
    for (const char c : text) {
        if (c == ':' || c == ';') {
            if (!current.empty()) tokens.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) tokens.push_back(current);
    return tokens;
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
    const std::string other(b);
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hexadecimal digits with an optional 0x prefix, up to the first other character (a query
// part, the register's zero bytes). False without a digit or beyond 64 bits.
bool parseHex(const std::string& token, uint64_t& value) {
    size_t i = 0;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X') && hexDigit(token[2]) >= 0) i = 2;
    if (i >= token.size() || hexDigit(token[i]) < 0) return false;
    value = 0;
    for (; i < token.size() && hexDigit(token[i]) >= 0; ++i) {
        if (value > (UINT64_MAX >> 4)) return false;
        value = (value << 4) | static_cast<uint64_t>(hexDigit(token[i]));
    }
    return true;
}

std::string upToFirstNul(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

std::string XmlFileDownloader::readUrl(const readFunc& read) {
    std::string url(FirstUrlSize, '\0');
    uint64_t size = FirstUrlSize;
    const int result = read(FirstUrlAddress, &url[0], &size);
    if (result != 0) {
        throw std::runtime_error(
            fmt::format("Failed to read URL from device. Error code: 0x{:08x}", static_cast<uint32_t>(result)));
    }
    return url;
}

bool XmlFileDownloader::parseUrl(std::string url, uint32_t& address, size_t& length) {
    // The URL is a NUL-terminated string; the rest of the register is not part of it.
    const std::vector<std::string> tokens = splitAtSeparators(upToFirstNul(url));
    if (tokens.size() != 4) return false;
    if (!equalsIgnoringCase(tokens[0], "local")) return false;
    uint64_t start = 0;
    uint64_t size = 0;
    if (!parseHex(tokens[2], start) || !parseHex(tokens[3], size)) return false;
    // Device memory is addressed with 32 bits and the file must lie in it; the length is what
    // the camera claims and is allocated here, so it is held to a sane bound.
    if (start > UINT32_MAX) return false;
    if (size == 0 || size > MaxDescriptionSize) return false;
    if (start + size > (uint64_t{1} << 32)) return false;
    address = static_cast<uint32_t>(start);
    length = static_cast<size_t>(size);
    return true;
}

std::string XmlFileDownloader::download(const readFunc& read) {
    const std::string url = readUrl(read);
    uint32_t address = 0;
    size_t length = 0;
    if (!parseUrl(url, address, length)) {
        throw std::runtime_error("Device returned invalid or unsupported URL for GenApi XML file: " +
                                 upToFirstNul(url));
    }
    // GigE Vision reads memory in whole aligned words only, and camera memory is word-granular:
    // the words that hold the file are readable, the last one included. They come in one
    // read; the bytes around the file are dropped and the filler up to a whole word is ours.
    const uint64_t first = address & ~uint64_t(3);
    const uint64_t end = (uint64_t{address} + length + 3) & ~uint64_t(3);
    const size_t skip = static_cast<size_t>(address - first);
    std::string words(static_cast<size_t>(end - first), '\0');
    uint64_t size = words.size();
    const int result = read(first, &words[0], &size);
    if (result != 0) throwReadFailure(result);
    // A short read ends the file where the read ended.
    if (size < skip + length) return words.substr(skip, size > skip ? static_cast<size_t>(size) - skip : 0);
    std::string file((length + 3) & ~size_t(3), '\0');
    std::memcpy(&file[0], words.data() + skip, length);
    return file;
}

void XmlFileDownloader::throwReadFailure(int result) {
    throw std::runtime_error(
        fmt::format("Failed to read GenApi XML file from device. Error code: 0x{:08x}", static_cast<uint32_t>(result)));
}

}  // namespace ProducerHost
