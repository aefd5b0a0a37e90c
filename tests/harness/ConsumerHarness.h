// Test-side consumer: loads a built producer module through the dynamic loader and drives
// it only through its exported functions.
#ifndef TESTS_HARNESS_CONSUMERHARNESS_H
#define TESTS_HARNESS_CONSUMERHARNESS_H

#include "GenTLLoader/GenTLLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Paths of the producer modules in this build tree, by target name ("ProducerGigE").
std::string ProducerPath(const std::string& target);

class CConsumerHarness : public CGenTLLoader {
public:
    // Loads the producer built as target; fails the calling test when it cannot.
    explicit CConsumerHarness(const std::string& target);

    // The calling thread's last error as "code text".
    GenTL::GC_ERROR LastErrorCode();
    std::string LastErrorText();

    // A string information value of the library; empty on failure.
    std::string InfoString(GenTL::TL_INFO_CMD cmd);

    // A 32-bit register of a GigE Vision camera (big-endian) through its remote port; an
    // access that fails fails the calling test.
    uint32_t ReadBigEndian32(GenTL::PORT_HANDLE port, uint64_t address);
    void WriteBigEndian32(GenTL::PORT_HANDLE port, uint64_t address, uint32_t value);

    // The identifiers of the interface's cameras after a list update of the given timeout.
    std::vector<std::string> DeviceIds(GenTL::IF_HANDLE hIF, uint64_t timeoutMs);

    // A count of the stream's information (STREAM_INFO_NUM_*, size_t ones); a query that
    // fails fails the calling test.
    size_t StreamCount(GenTL::DS_HANDLE hDS, GenTL::STREAM_INFO_CMD cmd);
    bool StreamIsGrabbing(GenTL::DS_HANDLE hDS);

    // Queues the buffers and runs an unlimited acquisition until `filled` buffers wait on
    // the output queue (300 ms at least, up to 5 s more for a slow machine), then stops it
    // without taking any; a call that fails fails the calling test.
    void FillAndStop(GenTL::DS_HANDLE hDS, const std::vector<GenTL::BUFFER_HANDLE>& toQueue, size_t filled);

    // The buffers a new-buffer event delivers until a wait for one runs out: the first
    // `patient` waits last up to patientMs (a slow machine), the later ones quietMs.
    std::vector<GenTL::BUFFER_HANDLE> TakeUntilQuiet(GenTL::EVENT_HANDLE hEvent, size_t patient, uint64_t patientMs,
                                                     uint64_t quietMs);

    // One buffer information value; a query that fails fails the calling test.
    template <class T>
    T BufferInfo(GenTL::DS_HANDLE hDS, GenTL::BUFFER_HANDLE h, GenTL::BUFFER_INFO_CMD cmd) {
        T value{};
        GenTL::INFO_DATATYPE type = 0;
        size_t size = sizeof(value);
        EXPECT_EQ(DSGetBufferInfo(hDS, h, cmd, &type, &value, &size), GenTL::GC_ERR_SUCCESS) << cmd;
        return value;
    }
};

#endif
