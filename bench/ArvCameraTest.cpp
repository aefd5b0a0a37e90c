#include "ArvCameraTest.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

double ChildrenCpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

const char* ArvReceiveLabel(ArvReceive how) { return how == ArvReceive::Socket ? "arv-sock" : "arv-pkt"; }

ArvCameraTestRun RunArvCameraTest(uint32_t width, uint32_t height, uint32_t packetSize, double seconds,
                                  ArvReceive how) {
    ArvCameraTestRun run;
    int out[2];
    if (pipe(out) != 0) return run;
    const std::string duration = std::to_string(seconds + 1.5);
    const std::string w = std::to_string(width), h = std::to_string(height), p = std::to_string(packetSize);
    const double cpuBefore = ChildrenCpuSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        // Without --no-packet-socket, run as root, Aravis receives through a packet socket.
        std::vector<const char*> args = {"timeout", "-s", "INT", duration.c_str(), "arv-camera-test-0.8", "-a"};
        if (how == ArvReceive::Socket) args.push_back("--no-packet-socket");
        for (const char* a : {"-j", "never", "-w", w.c_str(), "-h", h.c_str(), "-i", p.c_str()}) args.push_back(a);
        args.push_back(nullptr);
        execvp("timeout", const_cast<char* const*>(args.data()));
        _exit(127);
    }
    close(out[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) run.output.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.cpuSeconds = ChildrenCpuSeconds() - cpuBefore;

    const std::string& text = run.output;
    // Per-second lines "N frames/s - X MiB/s": the mean after the first.
    std::vector<std::pair<double, double>> rates;
    size_t at = 0;
    while ((at = text.find("/s - ", at)) != std::string::npos) {
        const size_t lineStart = text.rfind('\n', at) + 1;
        double f = 0, m = 0;
        if (std::sscanf(text.c_str() + lineStart, " %lf frame%*[s]/s - %lf MiB/s", &f, &m) == 2 ||
            std::sscanf(text.c_str() + lineStart, " %lf frame/s - %lf MiB/s", &f, &m) == 2)
            rates.push_back({f, m});
        at += 5;
    }
    auto field = [&](const char* name) -> uint64_t {
        const size_t k = text.find(name);
        if (k == std::string::npos) return 0;
        const size_t eq = text.find('=', k);
        return eq == std::string::npos ? 0 : std::strtoull(text.c_str() + eq + 1, nullptr, 10);
    };
    run.complete = field("n_completed_buffers");
    run.incomplete = field("n_failures");
    run.resends = field("n_resend_requests");
    run.bytes = field("n_transferred_bytes");
    double f = 0, m = 0;
    for (size_t i = 1; i < rates.size(); ++i) {
        f += rates[i].first;
        m += rates[i].second;
    }
    if (rates.size() > 1) {
        run.fps = f / double(rates.size() - 1);
        run.mbps = m / double(rates.size() - 1) * 1.048576;
    }
    return run;
}

ReceiverResult ArvCameraTestResult(const ArvCameraTestRun& run, uint64_t framesSent) {
    ReceiverResult res;
    res.complete = run.complete;
    res.incomplete = run.incomplete;
    res.resends = run.resends;
    res.fps = run.fps;
    res.mbps = run.mbps;
    res.lost = framesSent > res.complete + res.incomplete ? framesSent - res.complete - res.incomplete : 0;
    res.cpuPerGB = run.bytes ? run.cpuSeconds / (double(run.bytes) / 1e9) : 0;
    res.ok = res.complete + res.incomplete > 0;
    if (!res.ok) std::fprintf(stderr, "arv-camera-test output:\n%s\n", run.output.c_str());
    return res;
}
