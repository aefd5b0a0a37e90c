// Runs Debian's independent receiver, arv-camera-test-0.8, on the first camera it finds, and
// reads its figures, so a benchmark can print them beside its own. Two ways: through an
// ordinary UDP socket (--no-packet-socket), and its default as root, a packet socket, its
// fast path and what its users get.
#ifndef BENCH_ARVCAMERATEST_H
#define BENCH_ARVCAMERATEST_H

#include <cstdint>
#include <string>

struct ArvCameraTestRun {
    double fps = 0;   // mean of the per-second lines after the first
    double mbps = 0;  // MB/s (10^6 bytes)
    uint64_t complete = 0, incomplete = 0, resends = 0, bytes = 0;
    double cpuSeconds = 0;  // the whole arv-camera-test process
    std::string output;     // what it printed, for a diagnosis
};

// What a benchmark prints for one receiver and one setup.
struct ReceiverResult {
    double fps = 0, mbps = 0;
    uint64_t complete = 0, incomplete = 0, lost = 0, resends = 0;
    double cpuPerGB = 0;
    bool ok = false;
    std::string note;
};

// The independent receiver's figures for a run in which the source sent framesSent frames.
ReceiverResult ArvCameraTestResult(const ArvCameraTestRun& run, uint64_t framesSent);

enum class ArvReceive { Socket, PacketSocket };

// The column label a benchmark prints for a way of receiving.
const char* ArvReceiveLabel(ArvReceive how);

ArvCameraTestRun RunArvCameraTest(uint32_t width, uint32_t height, uint32_t packetSize, double seconds, ArvReceive how);

// CPU time of the children this process has waited for.
double ChildrenCpuSeconds();

#endif
