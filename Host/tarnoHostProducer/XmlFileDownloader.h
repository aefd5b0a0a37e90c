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

    // The description file's bytes, with zeros up to a whole 32-bit word. The whole words of
    // the file are read in one call; no byte past the file is asked for unless the camera
    // refuses to read its last bytes from an address that is not word aligned. Throws
    // std::runtime_error when the URL cannot be read, is not a "local" URL with a 32-bit
    // address and a length of 1 byte to 32 MiB, or the file cannot be read.
    static std::string download(const readFunc& read);

private:
    static std::string readUrl(const readFunc& read);
    static bool parseUrl(std::string url, uint32_t& address, size_t& length);
    // The 1 to 3 bytes of a last partial word of the file into out.
    static void readTail(const readFunc& read, uint32_t address, size_t length, char* out);
    [[noreturn]] static void throwReadFailure(int result);
};

}  // namespace ProducerHost

#endif
