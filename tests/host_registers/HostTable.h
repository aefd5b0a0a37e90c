// The host register table over a fake camera, as the tarno device builds it: forwarder,
// table and (optionally) payload controller, with access by node name through the map.
#pragma once

#include "FakeTarnoCamera.h"

#include <tarnoHostProducer/PayloadController.h>
#include <tarnoHostProducer/RegAccessForwarder.h>
#include <tarnoHostProducer/TarnoRegisters.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace host_registers {

// The calling thread's last error: code and text.
std::pair<int32_t, std::string> LastError();
// Stores a marker so that a test can tell whether anything stored an error after it.
void ClearLastError();

// The host address of a register of the list (member name).
uint64_t HostAddress(const std::string& member);

struct HostTable {
    // The camera holds the intrinsics the tests compute with: off-centre principal point
    // (318.5, 243.25), focal length 612.5, sensor 640 x 480, working range up to 10000.
    explicit HostTable(const FakeTarnoCamera::Options& options = {}, bool withController = true);

    // Through the map at the register's host address, 4 bytes.
    bool Write(const std::string& member, uint32_t value);
    bool WriteFloat(const std::string& member, float value);
    uint32_t ReadU32(const std::string& member);  // fails the test when the read fails
    float ReadFloat(const std::string& member);
    bool TryRead(const std::string& member, void* data, size_t size);

    FakeTarnoCamera camera;
    std::shared_ptr<ProducerHost::RegAccessForwarder> forwarder;
    ProducerHost::RegMapPtr table;
    ProducerHost::PayloadControllerPtr controller;
};

}  // namespace host_registers
