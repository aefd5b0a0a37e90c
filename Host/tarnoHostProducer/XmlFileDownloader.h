// Fetches the camera's own GenApi description through its First URL register.
#ifndef TARNOHOSTPRODUCER_XMLFILEDOWNLOADER_H
#define TARNOHOSTPRODUCER_XMLFILEDOWNLOADER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ProducerHost {

class XmlFileDownloader {
public:
    // Reads *size bytes at the device address into data; 0 or a negative GenTL error code.
    // It may lower *size to the count actually read.
    using readFunc = std::function<int(uint64_t address, void* data, uint64_t* size)>;

    static constexpr uint64_t FirstUrlAddress = 0x200;
    static constexpr size_t FirstUrlSize = 512;
    // Larger descriptions are refused rather than allocated on the device's word.
    static constexpr size_t MaxDescriptionSize = 32u * 1024u * 1024u;

    // The description file's bytes, with zeros up to a whole 32-bit word. The aligned words
    // that hold the file are read in one call, and nothing else is asked for. Throws
    // std::runtime_error when the URL cannot be read, is not a "local" URL with a 32-bit
    // address and a length of 1 byte to 32 MiB that ends within 32-bit memory, or the file
    // cannot be read.
    static std::string download(const readFunc& read);

private:
    static std::string readUrl(const readFunc& read);
    static bool parseUrl(std::string url, uint32_t& address, size_t& length);
    [[noreturn]] static void throwReadFailure(int result);
};

}  // namespace ProducerHost

#endif
