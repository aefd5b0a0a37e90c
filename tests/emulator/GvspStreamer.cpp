#include "GvspStreamer.h"

#include "Emulator.h"
#include "TofFrameGenerator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace gevemu {
namespace {
constexpr uint32_t kRegStreamPort = 0x0D00;
constexpr uint32_t kRegStreamPacketSize = 0x0D04;
constexpr uint32_t kRegStreamDestination = 0x0D18;
constexpr uint32_t kFormatLeader = 1;
constexpr uint32_t kFormatTrailer = 2;
constexpr uint32_t kFormatPayload = 3;
constexpr uint16_t kStatusPacketUnavailable = 0x800C;
constexpr uint16_t kFlagResend = 0x8000;  // extended header: packet resent

uint64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

void SleepUntilNs(uint64_t ns) {
    timespec ts{time_t(ns / 1000000000u), long(ns % 1000000000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void Put(std::vector<uint8_t>& v, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) v[at + i] = uint8_t(value >> (8 * (bytes - 1 - i)));
}

uint64_t Get(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

uint32_t BytesPerPixel(uint32_t pixelFormat) {
    // Bits per pixel sit in bits 16-23 of a GigE Vision pixel format.
    const uint32_t bits = (pixelFormat >> 16) & 0xFF;
    return bits ? (bits + 7) / 8 : 1;
}

int OpenSocketIn(const std::string& netns, std::string* error) {
    int fd = -1;
    std::thread maker([&] {
        if (!netns.empty()) {
            const int ns = open(netns.c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
                *error = "setns " + netns + ": " + std::strerror(errno);
                if (ns >= 0) close(ns);
                return;
            }
            close(ns);
        }
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) *error = std::string("socket: ") + std::strerror(errno);
    });
    maker.join();
    if (fd >= 0) {
        int size = 16 << 20;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size);
    }
    return fd;
}
}  // namespace

GvspStreamer::GvspStreamer(Emulator& emulator, StreamerConfig config)
    : m_emulator(emulator), m_config(std::move(config)), m_random(m_config.seed) {}

GvspStreamer::~GvspStreamer() { Stop(); }

bool GvspStreamer::ParseOptions(const std::string& text, StreamerConfig* config, std::string* error) {
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (key == "fps")
            config->fps = std::stod(value);
        else if (key == "rate")
            config->rateMBps = std::stod(value);
        else if (key == "fast")
            config->fast = true;
        else if (key == "extended")
            config->extendedIds = true;
        else if (key == "cache")
            config->cacheFrames = uint32_t(std::stoul(value));
        else {
            *error = "unknown stream option " + key;
            return false;
        }
    }
    return true;
}

bool GvspStreamer::ParseFaults(const std::string& text, Faults* f, std::string* error) {
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ';')) {
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        const size_t colon = value.find(':');
        const uint64_t n = value.empty() ? 0 : std::stoull(value.substr(0, colon), nullptr, 0);
        const std::string arg = colon == std::string::npos ? "" : value.substr(colon + 1);
        try {
            if (key == "drop") {
                const size_t dash = arg.find('-');
                const uint32_t p = uint32_t(std::stoul(arg.substr(0, dash)));
                const uint32_t q = dash == std::string::npos ? p : uint32_t(std::stoul(arg.substr(dash + 1)));
                f->drop[n] = {p, q};
            } else if (key == "loss")
                f->loss = std::stod(value);
            else if (key == "drop-leader")
                f->dropLeader.insert(n);
            else if (key == "drop-trailer")
                f->dropTrailer.insert(n);
            else if (key == "drop-frame")
                f->dropFrame.insert(n);
            else if (key == "reorder")
                f->reorder.insert(n);
            else if (key == "dup")
                f->dup.insert(n);
            else if (key == "truncate")
                f->truncate[n] = uint32_t(std::stoul(arg));
            else if (key == "oversize")
                f->oversize[n] = uint32_t(std::stoul(arg));
            else if (key == "id0")
                f->id0.insert(n);
            else if (key == "past")
                f->past.insert(n);
            else if (key == "jump")
                f->jump[n] = std::stoull(arg);
            else if (key == "reset")
                f->reset.insert(n);
            else if (key == "grow")
                f->grow[n] = std::stoull(arg);
            else if (key == "vary")
                f->vary = true;
            else if (key == "resend-ignore")
                f->resendIgnore = true;
            else if (key == "resend-late")
                f->resendLateMs = uint32_t(n);
            else if (key == "resend-error")
                f->resendError = true;
            else if (key == "resend-status")
                f->resendStatus = uint16_t(n);
            else if (key == "stall")
                f->stallAfter = int64_t(n);
            else if (key == "geometry") {
                const size_t x = value.find('x');
                if (x == std::string::npos) throw std::invalid_argument(value);
                f->geometryWidth = uint32_t(std::stoul(value.substr(0, x)));
                f->geometryHeight = uint32_t(std::stoul(value.substr(x + 1)));
                if (f->geometryWidth == 0 || f->geometryHeight == 0) throw std::invalid_argument(value);
            } else {
                *error = "unknown stream fault " + key;
                return false;
            }
        } catch (const std::exception&) {
            *error = "bad stream fault " + item;
            return false;
        }
    }
    return true;
}

bool GvspStreamer::Start(std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (m_running) return true;
    if (!ParseFaults(m_config.faults, &m_faults, error)) return false;
    m_socket = OpenSocketIn(m_config.netnsPath, error);
    if (m_socket < 0) return false;
    m_layout = m_emulator.Layout();
    m_emulator.OnRegisterWrite([this](uint32_t address, uint32_t value) { OnRegisterWrite(address, value); });
    m_emulator.OnPacketResend(
        [this](const uint8_t* body, size_t length, bool extended) { OnPacketResend(body, length, extended); });
    m_running = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void GvspStreamer::Stop() {
    if (!m_running.exchange(false)) return;
    m_emulator.OnRegisterWrite(nullptr);
    m_emulator.OnPacketResend(nullptr);
    m_wake.notify_all();
    m_thread.join();
    close(m_socket);
    m_socket = -1;
}

// On the emulator thread, with the emulator's lock held: only flags.
void GvspStreamer::OnRegisterWrite(uint32_t address, uint32_t value) {
    if (address == m_layout.acquisitionStart && value != 0) {
        m_triggers = 0;
        m_acquiring = true;
        m_wake.notify_all();
    } else if (m_layout.triggerSoftware != 0 && address == m_layout.triggerSoftware && value != 0) {
        ++m_triggers;
        m_wake.notify_all();
    } else if (address == m_layout.acquisitionStop && value != 0)
        m_acquiring = false;
}

void GvspStreamer::OnPacketResend(const uint8_t* body, size_t length, bool extended) {
    ResendRequest r{};
    if (extended && length >= 20) {
        r.first = uint32_t(Get(body + 4, 4));
        r.last = uint32_t(Get(body + 8, 4));
        r.blockId = Get(body + 12, 8);
    } else if (!extended && length >= 12) {
        r.blockId = Get(body + 2, 2);
        r.first = uint32_t(Get(body + 4, 4)) & 0xFFFFFF;
        r.last = uint32_t(Get(body + 8, 4)) & 0xFFFFFF;
        if (r.last == 0xFFFFFF) r.last = 0xFFFFFFFFu;
    } else
        return;
    ++m_resendRequests;
    if (m_faults.resendIgnore) return;
    r.dueMs = NowNs() / 1000000 + m_faults.resendLateMs;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_resends.push_back(r);
    }
    m_wake.notify_all();
}

std::vector<uint8_t> GvspStreamer::Header(uint16_t status, uint64_t blockId, uint32_t format, uint32_t packetId) const {
    std::vector<uint8_t> h(m_config.extendedIds ? 20 : 8, 0);
    Put(h, 0, status, 2);
    if (m_config.extendedIds) {
        h[4] = uint8_t(0x80 | format);
        Put(h, 8, blockId, 8);
        Put(h, 16, packetId, 4);
    } else {
        Put(h, 2, blockId & 0xFFFF, 2);
        h[4] = uint8_t(format);
        Put(h, 5, packetId, 3);
    }
    return h;
}

GvspStreamer::Frame GvspStreamer::BuildFrame(uint64_t number, uint64_t blockId, uint32_t packetSize) {
    uint32_t width = m_emulator.Feature(m_layout.width);
    uint32_t height = m_emulator.Feature(m_layout.height);
    const uint32_t pixelFormat = m_emulator.Feature(m_layout.pixelFormat);
    const uint32_t bpp = m_layout.tof ? 2 : BytesPerPixel(pixelFormat);
    if (m_faults.geometryWidth) {
        width = m_faults.geometryWidth;
        height = m_faults.geometryHeight;
    }
    if (m_faults.vary) height = height > number % 4 ? uint32_t(height - number % 4) : height;
    size_t size = size_t(width) * height * bpp;
    auto grow = m_faults.grow.find(number);
    if (grow != m_faults.grow.end()) size += grow->second;
    std::vector<uint8_t> raw;  // the time-of-flight camera's frame, little-endian
    if (m_layout.tof) {
        std::vector<uint16_t> pixels(size_t(width) * height);
        if (m_layout.tofScene)
            GenerateTofSceneFrame(m_layout.frameSeed, blockId, width, height, pixels.data());
        else
            GenerateTofRawFrame(m_layout.frameSeed, blockId, width, height, pixels.data());
        raw.assign(size, 0);
        for (size_t i = 0; i < pixels.size(); ++i) {
            raw[2 * i] = uint8_t(pixels[i]);
            raw[2 * i + 1] = uint8_t(pixels[i] >> 8);
        }
    } else if (m_base.size() < size) {
        const size_t old = m_base.size();
        m_base.resize(size);
        for (size_t i = old; i < size; ++i) m_base[i] = uint8_t((i * 131u) ^ (i >> 8));
    }
    const uint8_t key = uint8_t(blockId * 29u + 7u);
    const size_t overhead = 20 + 8 + (m_config.extendedIds ? 20 : 8);
    const size_t slot = packetSize > overhead ? packetSize - overhead : 1;
    const uint32_t n = uint32_t((size + slot - 1) / slot);

    Frame f;
    f.number = number;
    f.blockId = blockId;
    f.packets.reserve(n + 2);
    std::vector<uint8_t> leader = Header(0, blockId, kFormatLeader, 0);
    const size_t h = leader.size();
    leader.resize(h + 36, 0);
    Put(leader, h + 2, 0x0001, 2);  // image
    Put(leader, h + 4, NowNs(), 8);
    Put(leader, h + 12, pixelFormat, 4);
    Put(leader, h + 16, width, 4);
    Put(leader, h + 20, height, 4);
    f.packets.push_back(std::move(leader));
    for (uint32_t k = 1; k <= n; ++k) {
        const size_t offset = size_t(k - 1) * slot;
        const size_t len = std::min(slot, size - offset);
        std::vector<uint8_t> p = Header(0, blockId, kFormatPayload, k);
        p.resize(h + len);
        if (m_layout.tof)
            std::memcpy(p.data() + h, raw.data() + offset, len);
        else
            for (size_t i = 0; i < len; ++i) p[h + i] = m_base[offset + i] ^ key;
        f.packets.push_back(std::move(p));
    }
    std::vector<uint8_t> trailer = Header(0, blockId, kFormatTrailer, n + 1);
    trailer.resize(h + 8, 0);
    Put(trailer, h + 2, 0x0001, 2);
    Put(trailer, h + 4, height, 4);
    f.packets.push_back(std::move(trailer));
    return f;
}

void GvspStreamer::SendPackets(const std::vector<const std::vector<uint8_t>*>& packets, const sockaddr_in& to) {
    size_t bytes = 0;
    if (m_config.fast) {
        constexpr size_t kBatch = 64;
        mmsghdr msgs[kBatch];
        iovec iov[kBatch];
        for (size_t at = 0; at < packets.size();) {
            const size_t count = std::min(kBatch, packets.size() - at);
            for (size_t i = 0; i < count; ++i) {
                iov[i] = {const_cast<uint8_t*>(packets[at + i]->data()), packets[at + i]->size()};
                msgs[i] = mmsghdr{};
                msgs[i].msg_hdr.msg_iov = &iov[i];
                msgs[i].msg_hdr.msg_iovlen = 1;
                msgs[i].msg_hdr.msg_name = const_cast<sockaddr_in*>(&to);
                msgs[i].msg_hdr.msg_namelen = sizeof to;
            }
            const int sent = sendmmsg(m_socket, msgs, unsigned(count), 0);
            if (sent <= 0) {
                if (errno == ENOBUFS || errno == EAGAIN || errno == EINTR) {
                    usleep(50);
                    continue;
                }
                return;
            }
            for (int i = 0; i < sent; ++i) bytes += packets[at + size_t(i)]->size();
            at += size_t(sent);
            Pace(bytes);
            bytes = 0;
        }
        return;
    }
    for (const auto* p : packets) {
        while (sendto(m_socket, p->data(), p->size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
            if (errno != ENOBUFS && errno != EAGAIN && errno != EINTR) return;
            usleep(50);
        }
        bytes += p->size();
        if (bytes >= 64 * 1024) {
            Pace(bytes);
            bytes = 0;
        }
    }
    Pace(bytes);
}

void GvspStreamer::Pace(size_t bytes) {
    if (m_config.rateMBps <= 0) return;
    m_paceBytes += bytes;
    const uint64_t due = m_paceStartNs + uint64_t(double(m_paceBytes) * 1000.0 / m_config.rateMBps);
    if (due > NowNs()) SleepUntilNs(due);
}

void GvspStreamer::SendFrame(const Frame& f, const sockaddr_in& to) {
    const uint64_t n = f.number;
    if (m_faults.dropFrame.count(n)) return;
    const uint32_t trailerId = uint32_t(f.packets.size() - 1);
    std::vector<std::vector<uint8_t>> modified;  // faulty copies live here while sending
    modified.reserve(4);
    std::vector<const std::vector<uint8_t>*> out;
    out.reserve(f.packets.size() * (m_faults.dup.count(n) ? 2 : 1) + 2);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    const auto drop = m_faults.drop.find(n);
    for (uint32_t id = 0; id <= trailerId; ++id) {
        if (id == 0 && m_faults.dropLeader.count(n)) continue;
        if (id == trailerId && m_faults.dropTrailer.count(n)) continue;
        if (drop != m_faults.drop.end() && id >= drop->second.first && id <= drop->second.second) continue;
        if (m_faults.loss > 0 && chance(m_random) < m_faults.loss) continue;
        const std::vector<uint8_t>* p = &f.packets[id];
        const size_t h = m_config.extendedIds ? 20 : 8;
        auto t = m_faults.truncate.find(n);
        if (t != m_faults.truncate.end() && t->second == id && id != 0 && id != trailerId) {
            modified.push_back(*p);
            modified.back().resize(h + (p->size() - h) / 2);
            p = &modified.back();
        }
        auto o = m_faults.oversize.find(n);
        if (o != m_faults.oversize.end() && o->second == id && id != 0 && id != trailerId) {
            modified.push_back(*p);
            modified.back().resize(p->size() + 16 + (f.packets[1].size() - p->size()), 0x5A);
            p = &modified.back();
        }
        out.push_back(p);
        if (m_faults.dup.count(n)) out.push_back(p);
        if (id == 1 && m_faults.id0.count(n)) {
            modified.push_back(Header(0, f.blockId, kFormatPayload, 0));
            modified.back().resize(modified.back().size() + 16, 0x33);
            out.push_back(&modified.back());
        }
        if (id == 1 && m_faults.past.count(n)) {
            modified.push_back(Header(0, f.blockId, kFormatPayload, trailerId + 5));
            modified.back().resize(modified.back().size() + 16, 0x44);
            out.push_back(&modified.back());
        }
    }
    if (m_faults.reorder.count(n)) {
        // Swap the second and third payload packets as sent.
        auto second = std::find(out.begin(), out.end(), &f.packets[2]);
        auto third = std::find(out.begin(), out.end(), &f.packets[3]);
        if (second != out.end() && third != out.end()) std::iter_swap(second, third);
    }
    SendPackets(out, to);
}

void GvspStreamer::ServeResends(const sockaddr_in& to, bool all) {
    std::vector<std::vector<uint8_t>> answers;
    {
        std::lock_guard<std::mutex> g(m_lock);
        const uint64_t nowMs = NowNs() / 1000000;
        for (auto it = m_resends.begin(); it != m_resends.end();) {
            if (!all && it->dueMs > nowMs) {
                ++it;
                continue;
            }
            const Frame* frame = nullptr;
            for (const auto& f : m_cache)
                if ((m_config.extendedIds ? f.blockId : (f.blockId & 0xFFFF)) == it->blockId) frame = &f;
            if (!frame || m_faults.resendError)
                answers.push_back(Header(kStatusPacketUnavailable, it->blockId, kFormatPayload, it->first));
            else {
                const uint32_t last = std::min<uint64_t>(it->last, frame->packets.size() - 1);
                for (uint32_t id = it->first; id <= last; ++id) {
                    answers.push_back(frame->packets[id]);
                    Put(answers.back(), 0, m_faults.resendStatus, 2);
                    if (m_config.extendedIds) Put(answers.back(), 2, kFlagResend, 2);
                }
            }
            it = m_resends.erase(it);
        }
    }
    if (answers.empty()) return;
    m_packetsResent += answers.size();
    std::vector<const std::vector<uint8_t>*> out;
    for (const auto& a : answers) out.push_back(&a);
    SendPackets(out, to);
}

void GvspStreamer::Run() {
    uint64_t number = 0;
    uint64_t blockId = 0;
    uint64_t frameStartNs = 0;
    uint64_t framesThisRun = 0;
    sockaddr_in to{};
    bool wasAcquiring = false;
    double pacedFps = m_config.fps;
    while (m_running) {
        const bool acquiring = m_acquiring.load();
        if (to.sin_port != 0) ServeResends(to, false);
        if (!acquiring) {
            wasAcquiring = false;
            std::unique_lock<std::mutex> g(m_lock);
            m_wake.wait_for(g, std::chrono::milliseconds(2));
            continue;
        }
        const uint32_t port = m_emulator.Register(kRegStreamPort) & 0xFFFF;
        const uint32_t destination = m_emulator.Register(kRegStreamDestination);
        const uint32_t packetSize = m_emulator.Register(kRegStreamPacketSize) & 0xFFFF;
        if (port == 0 || destination == 0 || packetSize < 64) {
            std::unique_lock<std::mutex> g(m_lock);
            m_wake.wait_for(g, std::chrono::milliseconds(2));
            continue;
        }
        to = sockaddr_in{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(destination);
        if (!wasAcquiring) {
            wasAcquiring = true;
            framesThisRun = 0;
            frameStartNs = NowNs();
            m_paceStartNs = frameStartNs;
            m_paceBytes = 0;
        }

        if (m_faults.stallAfter >= 0 && number >= uint64_t(m_faults.stallAfter)) {
            std::unique_lock<std::mutex> g(m_lock);
            m_wake.wait_for(g, std::chrono::milliseconds(2));
            continue;
        }
        const bool triggered = m_layout.triggerMode != 0 && m_emulator.Feature(m_layout.triggerMode) == 1;
        if (triggered) {
            if (m_triggers.load() == 0) {
                std::unique_lock<std::mutex> g(m_lock);
                m_wake.wait_for(g, std::chrono::milliseconds(2));
                continue;
            }
            --m_triggers;
        }
        ++number;
        if (m_faults.reset.count(number) || blockId == 0)
            blockId = 1;
        else if (m_config.extendedIds)
            blockId += 1;
        else
            blockId = blockId % 65535 + 1;
        auto jump = m_faults.jump.find(number);
        if (jump != m_faults.jump.end())
            blockId = m_config.extendedIds ? blockId + jump->second : (blockId + jump->second - 1) % 65535 + 1;

        // Cached before it is sent: a resend request may come back at once.
        Frame frame = BuildFrame(number, blockId, packetSize);  // reads registers: not under m_lock
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_cache.push_back(std::move(frame));
            while (m_cache.size() > std::max<uint32_t>(m_config.cacheFrames, 1)) m_cache.pop_front();
        }
        SendFrame(m_cache.back(), to);  // only this thread changes the cache
        ++m_framesSent;
        ++framesThisRun;
        if (m_emulator.Feature(m_layout.acquisitionMode) == 1) m_acquiring = false;  // single frame
        double fps = m_config.fps;
        if (m_layout.frameRateEnable != 0 && m_emulator.Feature(m_layout.frameRateEnable) != 0)
            fps = std::max<uint32_t>(m_emulator.Feature(m_layout.frameRate), 1);
        if (fps != pacedFps) {
            // A new rate counts from this frame on.
            pacedFps = fps;
            frameStartNs = NowNs();
            framesThisRun = 1;
        }
        if (fps > 0 && !triggered) {
            const uint64_t period = uint64_t(1e9 / fps);
            uint64_t due = frameStartNs + uint64_t(double(framesThisRun) * 1e9 / fps);
            if (NowNs() > due + period) {
                // Fell behind (a slow machine): keep the frame rate instead of
                // catching up in a burst that outruns the resend cache.
                frameStartNs = NowNs();
                framesThisRun = 0;
                due = frameStartNs;
            }
            while (m_running && m_acquiring && NowNs() < due) {
                ServeResends(to, false);
                SleepUntilNs(std::min(due, NowNs() + 1000000));
            }
        }
    }
}
}  // namespace gevemu
