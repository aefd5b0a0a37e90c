// gev-emulator: a GigE Vision camera on the command line, for the network
// test bed and for trying consumers against.
//
// Time-of-flight mode (--tof): a camera of the tarno family. It answers discovery as
// model "tarno-7-GEV" of vendor "Korvel" (unless --model/--manufacturer say otherwise),
// serves TofCamera.xml through the First URL (feature registers at its own addresses,
// little-endian; bootstrap registers big-endian), reports a configurable firmware text
// and off-centre intrinsics, and streams 640 x 960 Mono16 raw frames: 480 range rows
// then 480 intensity rows, each a pure function of --tof-seed and the block id
// (TofFrameGenerator.h). Its faults: --refuse (a register answering an error status),
// the stream faults geometry=WxH (frames of another size) and stall=N (the stream
// stops after frame N), --damaged-xml (a description that cannot be parsed) and
// --memory-ends-with-xml, besides every other control and stream fault.

#include "Emulator.h"
#include "EventSender.h"
#include "GvspStreamer.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

void Usage() {
    std::fprintf(stderr,
                 "usage: gev-emulator [options]\n"
                 "  --bind ADDR          address to bind (default 0.0.0.0)\n"
                 "  --port N             GVCP port (default 3956)\n"
                 "  --ip ADDR            the camera's own address for discovery (default: bind address)\n"
                 "  --mask ADDR          subnet mask (default 255.255.0.0)\n"
                 "  --gateway ADDR       default gateway (default 0.0.0.0)\n"
                 "  --mac XX:XX:XX:XX:XX:XX\n"
                 "  --manufacturer S --model S --version S --info S --serial S --user-name S\n"
                 "  --xml FILE           GenApi description served through the First URL\n"
                 "  --damaged-xml        the First URL names only the first half of the description\n"
                 "  --memory-ends-with-xml  device memory ends with the word that holds the\n"
                 "                       description's last byte\n"
                 "  --capabilities N     GVCP capability register (default 0xC0000007)\n"
                 "  --little-endian      report a little-endian device\n"
                 "  --faults SCRIPT      fault script (see FaultScript.h)\n"
                 "  --seed N             seed of random faults (default 1)\n"
                 "  --stream OPTS        GVSP options, comma separated: fps=F, rate=MB/s, fast\n"
                 "                       (sendmmsg), extended (64-bit block ids), cache=FRAMES\n"
                 "  --stream-faults S    GVSP fault script (see GvspStreamer.h)\n"
                 "  --events MS          while the host's message channel is open, send an EVENT\n"
                 "                       (id 0x9001) and an EVENTDATA (id 0x9002, 4-byte counter)\n"
                 "                       every MS milliseconds; announces the event capabilities\n"
                 "  --refuse ADDR[:STATUS]  every access touching the 4 bytes at ADDR answers the GVCP\n"
                 "                       status STATUS (default 0x8FFF, error); repeatable. With --tof\n"
                 "                       ADDR may be a register node name (e.g. SensorWidth_pValue)\n"
                 "  --dump-xml           print the GenApi description that would be served and exit\n"
                 "time-of-flight camera (tarno family):\n"
                 "  --tof                model \"tarno-7-GEV\", vendor \"Korvel\", TofCamera.xml, raw\n"
                 "                       frames of 640 x 960 Mono16 (range rows, then intensity rows)\n"
                 "  --tof-firmware TEXT  firmware version text (default 2.1.0; any text, e.g. 1.9.3 or\n"
                 "                       \"beta\")\n"
                 "  --tof-firmware-node pValue|Reg  name of the firmware register node:\n"
                 "                       DeviceFirmwareVersion_Reg (default) or DeviceFirmwareVersion_pValue\n"
                 "  --tof-intrinsics CX,CY,F[,FY]  principal point and focal lengths in pixels\n"
                 "                       (default 318.5,243.25,612.5,610.75)\n"
                 "  --tof-seed N         seed of the raw frames (default 1)\n"
                 "  --tof-scene          frames of a room (walls, floor, a ball, a column, a window without\n"
                 "                       return) instead of noise, for demos\n"
                 "  faults: --refuse ADDR (above); --stream-faults geometry=WxH (frames of another\n"
                 "                       size) and stall=N (no frame after frame N)\n"
                 "Runs until SIGINT/SIGTERM; prints \"ready\" once it listens.\n");
}

bool ParseRefusal(const char* text, gevemu::RefusedRegister* refused) {
    char* end = nullptr;
    refused->address = uint32_t(std::strtoul(text, &end, 0));
    if (end == text) {
        // A register node name of the time-of-flight camera's description.
        const char* colon = std::strchr(text, ':');
        refused->name.assign(text, colon ? size_t(colon - text) : std::strlen(text));
        end = const_cast<char*>(text) + refused->name.size();
        if (refused->name.empty()) return false;
    }
    if (*end == ':') {
        const char* status = end + 1;
        refused->status = uint16_t(std::strtoul(status, &end, 0));
        if (end == status || refused->status == 0) return false;
    }
    return *end == '\0';
}

bool ParseIntrinsics(const char* text, gevemu::TofConfig* tof) {
    float v[4] = {0, 0, 0, 0};
    const int n = std::sscanf(text, "%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3]);
    if (n < 3 || v[2] <= 0) return false;
    tof->cx = v[0];
    tof->cy = v[1];
    tof->f = v[2];
    tof->fy = n == 4 ? v[3] : v[2];
    return true;
}

bool ParseMac(const char* text, uint8_t mac[6]) {
    unsigned v[6];
    if (std::sscanf(text, "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return false;
    for (int i = 0; i < 6; ++i) mac[i] = uint8_t(v[i]);
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    gevemu::EmulatorConfig config;
    gevemu::StreamerConfig streamConfig;
    uint32_t eventPeriodMs = 0;
    bool dumpXml = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            Usage();
            return 0;
        }
        if (option == "--little-endian") {
            config.bigEndian = false;
            continue;
        }
        if (option == "--tof") {
            config.tof.enabled = true;
            continue;
        }
        if (option == "--tof-scene") {
            config.tof.scene = true;
            continue;
        }
        if (option == "--damaged-xml") {
            config.damagedXml = true;
            continue;
        }
        if (option == "--memory-ends-with-xml") {
            config.memoryEndsWithXml = true;
            continue;
        }
        if (option == "--dump-xml") {
            dumpXml = true;
            continue;
        }
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        const char* value = argv[++i];
        if (option == "--bind")
            config.bindAddress = value;
        else if (option == "--port")
            config.port = uint16_t(std::strtoul(value, nullptr, 0));
        else if (option == "--ip")
            config.currentIp = value;
        else if (option == "--mask")
            config.subnetMask = value;
        else if (option == "--gateway")
            config.gateway = value;
        else if (option == "--mac") {
            if (!ParseMac(value, config.identity.mac)) {
                std::fprintf(stderr, "gev-emulator: bad MAC address %s\n", value);
                return 2;
            }
        } else if (option == "--manufacturer")
            config.identity.manufacturer = value;
        else if (option == "--model")
            config.identity.model = value;
        else if (option == "--version")
            config.identity.deviceVersion = value;
        else if (option == "--info")
            config.identity.manufacturerInfo = value;
        else if (option == "--serial")
            config.identity.serial = value;
        else if (option == "--user-name")
            config.identity.userName = value;
        else if (option == "--xml")
            config.xmlPath = value;
        else if (option == "--capabilities")
            config.capabilities = uint32_t(std::strtoul(value, nullptr, 0));
        else if (option == "--faults")
            config.faults = value;
        else if (option == "--seed") {
            config.seed = uint32_t(std::strtoul(value, nullptr, 0));
            streamConfig.seed = config.seed;
        } else if (option == "--stream") {
            std::string error;
            if (!gevemu::GvspStreamer::ParseOptions(value, &streamConfig, &error)) {
                std::fprintf(stderr, "gev-emulator: %s\n", error.c_str());
                return 2;
            }
        } else if (option == "--stream-faults")
            streamConfig.faults = value;
        else if (option == "--events")
            eventPeriodMs = uint32_t(std::strtoul(value, nullptr, 0));
        else if (option == "--refuse") {
            gevemu::RefusedRegister refused{};
            refused.status = gevemu::kStatusError;
            if (!ParseRefusal(value, &refused)) {
                std::fprintf(stderr, "gev-emulator: bad --refuse %s\n", value);
                return 2;
            }
            config.refusedRegisters.push_back(refused);
        } else if (option == "--tof-firmware")
            config.tof.firmwareVersion = value;
        else if (option == "--tof-firmware-node") {
            const std::string node = value;
            if (node != "pValue" && node != "Reg") {
                std::fprintf(stderr, "gev-emulator: --tof-firmware-node takes pValue or Reg\n");
                return 2;
            }
            config.tof.firmwareNode = "DeviceFirmwareVersion_" + node;
        } else if (option == "--tof-intrinsics") {
            if (!ParseIntrinsics(value, &config.tof)) {
                std::fprintf(stderr, "gev-emulator: bad --tof-intrinsics %s\n", value);
                return 2;
            }
        } else if (option == "--tof-seed")
            config.tof.frameSeed = uint32_t(std::strtoul(value, nullptr, 0));
        else {
            std::fprintf(stderr, "gev-emulator: unknown option %s\n", option.c_str());
            Usage();
            return 2;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    if (eventPeriodMs) config.capabilities |= 0x18;  // EVENT and EVENTDATA
    if (dumpXml) {
        // Nothing is opened: the description comes from a camera bound to loopback only.
        config.bindAddress = "127.0.0.1";
        config.port = 0;
        config.netnsPath.clear();
    }
    gevemu::Emulator emulator(config);
    std::string error;
    if (!emulator.Start(&error)) {
        std::fprintf(stderr, "gev-emulator: %s\n", error.c_str());
        return 1;
    }
    if (dumpXml) {
        const std::string xml = emulator.Xml();
        std::fwrite(xml.data(), 1, xml.size(), stdout);
        emulator.Stop();
        return 0;
    }
    streamConfig.netnsPath = config.netnsPath;
    gevemu::GvspStreamer streamer(emulator, streamConfig);
    if (!streamer.Start(&error)) {
        std::fprintf(stderr, "gev-emulator: %s\n", error.c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    gevemu::EventSender events;
    if (eventPeriodMs && !events.Open(config.currentIp.empty() ? config.bindAddress : config.currentIp, "", &error)) {
        std::fprintf(stderr, "gev-emulator: events: %s\n", error.c_str());
        return 1;
    }
    uint16_t requestId = 0;
    uint32_t counter = 0;
    uint64_t nextEventMs = gevemu::Emulator::NowMs() + eventPeriodMs;
    while (!g_stop) {
        usleep(eventPeriodMs && eventPeriodMs < 100 ? eventPeriodMs * 1000 : 100000);
        sockaddr_in to{};
        if (!eventPeriodMs || gevemu::Emulator::NowMs() < nextEventMs ||
            !gevemu::EventSender::Destination(emulator, &to))
            continue;
        nextEventMs = gevemu::Emulator::NowMs() + eventPeriodMs;
        ++counter;
        requestId = uint16_t(requestId % 0xFFFF + 1);
        events.Send(gevemu::EventSender::Event(requestId, 0x9001, gevemu::Emulator::NowMs()), to, 100);
        requestId = uint16_t(requestId % 0xFFFF + 1);
        const std::vector<uint8_t> data{uint8_t(counter >> 24), uint8_t(counter >> 16), uint8_t(counter >> 8),
                                        uint8_t(counter)};
        events.Send(gevemu::EventSender::EventData(requestId, 0x9002, data), to, 100);
    }
    streamer.Stop();
    emulator.Stop();
    return 0;
}
