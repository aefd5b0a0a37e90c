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
    // Device memory is addressed with 32 bits; the length is what the camera claims and is
    // allocated here, so it is held to a sane bound.
    if (start > UINT32_MAX) return false;
    if (size == 0 || size > MaxDescriptionSize) return false;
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
    // The device port reads whole 32-bit words: the file comes back raised to a whole word,
    // the filler being zeros of our own. A camera's memory may end with its description, so
    // the camera is asked for the words that lie in the file and, for a last partial word,
    // for the bytes that end exactly at the file's end.
    const size_t whole = length & ~static_cast<size_t>(3);
    const size_t tail = length - whole;
    std::string file(whole + (tail != 0 ? 4 : 0), '\0');
    if (whole != 0) {
        uint64_t size = whole;
        const int result = read(address, &file[0], &size);
        if (result != 0) throwReadFailure(result);
        // A short read ends the file where the read ended.
        if (size < whole) {
            file.resize(static_cast<size_t>(size));
            return file;
        }
    }
    if (tail != 0) readTail(read, address, length, &file[whole]);
    return file;
}

void XmlFileDownloader::readTail(const readFunc& read, uint32_t address, size_t length, char* out) {
    const size_t tail = length & 3;
    // Eight bytes ending at the file's end (the port turns a single word into a register
    // read, which must be aligned); they start at an address that is not word aligned.
    if (length >= 8) {
        char bytes[8] = {};
        uint64_t size = sizeof(bytes);
        if (read(uint64_t{address} + length - sizeof(bytes), bytes, &size) == 0 && size == sizeof(bytes)) {
            std::memcpy(out, bytes + sizeof(bytes) - tail, tail);
            return;
        }
    }
    // A camera that reads aligned words only: the last word of the file, filler included.
    char word[4] = {};
    uint64_t size = sizeof(word);
    const int result = read(uint64_t{address} + (length - tail), word, &size);
    if (result != 0) throwReadFailure(result);
    if (size != sizeof(word)) throwReadFailure(-1010);
    std::memcpy(out, word, tail);
}

void XmlFileDownloader::throwReadFailure(int result) {
    throw std::runtime_error(
        fmt::format("Failed to read GenApi XML file from device. Error code: 0x{:08x}", static_cast<uint32_t>(result)));
}

}  // namespace ProducerHost
