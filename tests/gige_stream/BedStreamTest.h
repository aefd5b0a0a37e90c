// Fixture for ProducerGigE.cti bed tests of one stream: the bed's first camera opened with
// control access, its remote port and its first data stream, and the camera's own register
// addresses by its kind (our emulator, or Debian's simulator).
#ifndef TESTS_GIGE_STREAM_BEDSTREAMTEST_H
#define TESTS_GIGE_STREAM_BEDSTREAMTEST_H

#include "BedCameraRegisters.h"
#include "BedConsumerTest.h"

#include <vector>

class CBedStreamTest : public CBedConsumerTest {
protected:
    void SetUp() override;

    // The camera's registers, big-endian, through the remote port.
    uint32_t ReadCamera(uint64_t address) { return gentl.ReadBigEndian32(hPort, address); }
    void WriteCamera(uint64_t address, uint32_t value) { gentl.WriteBigEndian32(hPort, address, value); }
    // The stream's own registers, host byte order; an access that fails fails the test.
    uint32_t ReadStream(uint64_t address);
    void WriteStream(uint64_t address, uint32_t value);
    // Stops the camera and the acquisition, discards every buffer, unregisters the
    // new-buffer event, revokes the buffers and closes the stream, each step succeeding.
    void StopAndClose(const std::vector<GenTL::BUFFER_HANDLE>& buffers);

    bool fake = false;
    CameraRegisters regs = cEmulator;
    GenTL::DEV_HANDLE hDev = nullptr;
    GenTL::PORT_HANDLE hPort = nullptr;
    GenTL::DS_HANDLE hDS = nullptr;
    GenTL::EVENT_HANDLE hEvent = nullptr;
};

#endif
