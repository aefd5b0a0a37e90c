#include "GxMessages.h"

#include <cstdlib>
#include <cstring>

namespace mcgx {
namespace {
struct MessageEntry {
    GXSTATUS status;
    const char* text;
};

const MessageEntry kMessages[] = {
    {0x21000001, "False."},
    {0xE1000002, "Response header not completely supplied."},
    {0xE1000003, "The operation was aborted."},
    {0xE1000004, "Function not implemented."},
    {0xE1000005, "Invalid Port."},
    {0xE1000006, "Invalid Parameter."},
    {0xE1000007, "The requested operation timed out."},
    {0xE1000008, "The wait was ended by one or more asynchronous callbacks."},
    {0xE1000009, "Currently only IPv4 addressing is supported."},
    {0xE100000A, "Response header not completely supplied."},
    {0xE100000B, "An unexpected response was encountered for the initiated transaction."},
    {0xE100000C, "Requested data not completely supplied."},
    {0xE100000D, "Requested data not completely supplied."},
    {0xE100000E, "The maximum number of streams implemented by the server is already open."},
    {0xE100000F, "The stream wasn't opened previously."},
    {0xE1000010, "Connection cannot be established."},
    {0xE1000011, "The supplied stream is not connected."},
    {0xE1000012, "An attempt was made to access registers with bad address or size alignment."},
    {0xE1000013, "A fatal internal error occurred."},
    {0xE1000014,
     "The buffer was incompletely grabbed. This can be caused by performance problems of the "
     "network hardware used, i.e. network adapter, switch, or ethernet cable. To fix this, try "
     "increasing the camera's Inter-Packet Delay in the Transport Layer category to reduce the "
     "required bandwidth, and adjust the camera's Packet Size setting to the highest supported "
     "frame size."},
    {0xE1000015, "Internal buffer overflow."},
    {0xE1000016, "The control channel is already disconnected."},
    {0xE1000017, "The buffer was cancelled."},
    {0xE1000018, "An attempt was made to set a too small heartbeat timeout."},
    {0xE1000019, "No suitable stream grabber found."},
    {0xE100001A, "Device supports no message channel."},
    {0xE100001B,
     "Failed to deduce the buffer segment lengths from leader and trailer information because "
     "of insufficient buffer sizes."},
    {0xE100001C,
     "Failed to deduce the buffer segment lengths from leader and trailer information because "
     "of an unknown data format."},
    {0xE100001D, "Insufficient system resources exist to complete the API."},
    {0xE100001E, "Uninitialized status"},
    {0xE1018001, "The command isn't implemented by the device."},
    {0xE1018002, "An invalid parameter is reported by the device."},
    {0xE1018003, "An attempt was made to access a nonexistent address space location."},
    {0xE1018004, "The addressed register cannot be written to."},
    {0xE1018005, "A badly aligned address offset or data size was specified."},
    {0xE1018006,
     "An attempt was made to access an address location which is currently/momentary not "
     "accessible."},
    {0xE1018007,
     "A required resource to service the request is currently not available. The request may "
     "be retried."},
    {0xE1018008, "An internal problem in the device implementation occurred while processing the request."},
    {0xE1018009, "Message mismatch (request and acknowledge don't match)."},
    {0xE101800A, "This version of the GVCP protocol is not supported."},
    {0xE101800B, "Timeout, no message received."},
    {0xE101800C, "The request packet is not available anymore."},
    {0xE101800D, "Internal memory of device overrun (typically for image acquisition)."},
    {0xE101800E, "The message header is not valid. Some of its fields do not match the GigE Vision protocol."},
    {0xE1018013, "The device is not synchronized to a master clock to be used as time reference."},
    {0xE1018015, "A device queue or packet data has overflowed."},
    {0xE1018016,
     "The requested scheduled action command was requested at a time that is already past. "
     "Action is executed anyway."},
    {0xE1018FFF, "Generic GigE Vision error."},
};
}  // namespace

const char* FindMessage(GXSTATUS status) {
    for (const MessageEntry& entry : kMessages)
        if (entry.status == status) return entry.text;
    return nullptr;
}

char* GetMessageVA(GXSTATUS status, uint32_t /*languageId*/, va_list /*args*/) {
    const char* text = FindMessage(status);
    if (!text) return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}

char* GetMessage(GXSTATUS status, uint32_t languageId, ...) {
    va_list args;
    va_start(args, languageId);
    char* text = GetMessageVA(status, languageId, args);
    va_end(args);
    return text;
}

void FreeMessage(char* text) { std::free(text); }
}  // namespace mcgx
