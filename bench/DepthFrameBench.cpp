// Depth frame processing per output configuration: milliseconds per 640 x 480 frame for the fast
// path, the reference, and two copies as the memory-speed yardstick: a memcpy of the raw frame's
// bytes plus the output bytes, and a memcpy of the output bytes alone. A summary table at the end
// sets them side by side.
#include <tarnoHostProducer/DepthFrameFast.h>
#include <tarnoHostProducer/DepthFrameReference.h>
#include <tarnoHostProducer/FrameJob.h>

#include <GenTLProducerBase/DefaultStreamBuffer.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace ProducerHost;

namespace {

constexpr uint32_t cWidth = 640;
constexpr uint32_t cHeight = 480;
constexpr size_t cPixels = size_t(cWidth) * cHeight;
constexpr size_t cRawBytes = cPixels * 4;

struct Configuration {
    const char* name;
    uint32_t range;  // 0: off
    bool intensity;
    uint32_t confidence;  // 0: off
};

const Configuration cConfigurations[] = {
    {"points+intensity+confidence16", cCoord3D_ABC32f, true, cConfidence16},
    {"points+intensity+confidence8", cCoord3D_ABC32f, true, cConfidence8},
    {"points", cCoord3D_ABC32f, false, 0},
    {"rangemap+intensity+confidence16", cCoord3D_C16, true, cConfidence16},
    {"rangemap+confidence8", cMono16, false, cConfidence8},
    {"rangemap", cCoord3D_C16, false, 0},
    {"intensity", 0, true, 0},
    {"confidence8", 0, false, cConfidence8},
    {"confidence16", 0, false, cConfidence16},
};

PayloadSettings settingsOf(const Configuration& c) {
    PayloadSettings s;
    s.rangeEnabled = c.range != 0;
    if (c.range) s.rangeFormat = c.range;
    s.intensityEnabled = c.intensity;
    s.confidenceEnabled = c.confidence != 0;
    if (c.confidence) s.confidenceFormat = c.confidence;
    return s;
}

size_t outputBytes(const Configuration& c) {
    size_t perPixel = 0;
    if (c.range) perPixel += c.range == cCoord3D_ABC32f ? 12 : 2;
    if (c.intensity) perPixel += 2;
    if (c.confidence) perPixel += (c.confidence == cConfidence8 || c.confidence == cMono8) ? 1 : 2;
    return perPixel * cPixels;
}

// One raw frame with a fifth of its pixels invalid, and a consumer buffer for every configuration.
struct Buffers {
    Buffers() : raw(cRawBytes), out(cPixels * 16), copySource(cRawBytes + cPixels * 16) {
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> value(0, 65535), pick(0, 4);
        for (size_t i = 0; i < cPixels * 2; ++i) {
            const uint16_t v = (i < cPixels && pick(rng) == 0) ? 0 : static_cast<uint16_t>(value(rng));
            std::memcpy(raw.data() + i * 2, &v, 2);
        }
        std::memset(copySource.data(), 0x5A, copySource.size());
        in.m_pBuffer = raw.data();
        in.m_nSize = in.m_nSizeFilled = cRawBytes;
        in.m_nWidth = cWidth;
        in.m_nHeight = cHeight * 2;
        in.m_bIncomplete = false;
        record.m_pBuffer = out.data();
        record.m_nSize = out.size();
    }
    std::vector<uint8_t> raw, out, copySource;
    CDefaultStreamBuffer in{0, nullptr};
    CDefaultStreamBuffer record{0, nullptr};
};

Buffers& buffers() {
    static Buffers b;
    return b;
}

void Fast(benchmark::State& state, Configuration c, bool baseline) {
    Buffers& b = buffers();
    DepthFrameFast fast;
    if (baseline) fast.useBaselineRowLoops();
    state.SetLabel(fast.vectorTarget());
    const PayloadSettings settings = settingsOf(c);
    for (auto _ : state) {
        if (!fast.process(settings, b.in, b.record)) state.SkipWithError("refused");
        benchmark::DoNotOptimize(b.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(outputBytes(c)));
}

void Reference(benchmark::State& state, Configuration c) {
    Buffers& b = buffers();
    static const DepthFrameReference reference;
    const PayloadSettings settings = settingsOf(c);
    for (auto _ : state) {
        if (!reference.process(settings, b.in, b.record)) state.SkipWithError("refused");
        benchmark::DoNotOptimize(b.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(outputBytes(c)));
}

// memcpy of `bytes` from one buffer into the consumer buffer's memory.
void Copy(benchmark::State& state, size_t bytes) {
    Buffers& b = buffers();
    std::vector<uint8_t> destination(bytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), b.copySource.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Keeps each benchmark's time per frame for the summary: the median when the run is repeated
// (--benchmark_repetitions), else the single run's mean.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const double ms = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_median[run.run_name.str()] = ms;
            else if (run.run_type == Run::RT_Iteration)
                m_single[run.run_name.str()] = ms;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double ms(const std::string& name) const {
        auto it = m_median.find(name);
        if (it != m_median.end()) return it->second;
        it = m_single.find(name);
        return it == m_single.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_median, m_single;
};

}  // namespace

int main(int argc, char** argv) {
    for (const Configuration& c : cConfigurations) {
        const std::string name = c.name;
        benchmark::RegisterBenchmark(("fast/" + name).c_str(), Fast, c, false)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("fast_baseline/" + name).c_str(), Fast, c, true)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("reference/" + name).c_str(), Reference, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("memcpy_in_out/" + name).c_str(), Copy, cRawBytes + outputBytes(c))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("memcpy_out/" + name).c_str(), Copy, outputBytes(c))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    DepthFrameFast widest, baseline;
    baseline.useBaselineRowLoops();
    std::printf(
        "\nMilliseconds per %ux%u frame. fast: row loops %s; baseline: row loops %s.\n"
        "memcpy(in+out) copies the raw frame's %zu bytes plus the output bytes, memcpy(out) the output\n"
        "bytes alone; each ratio is fast / the memcpy before it.\n",
        cWidth, cHeight, widest.vectorTarget(), baseline.vectorTarget(), cRawBytes);
    std::printf("%-32s %9s %8s %8s %9s %14s %6s %11s %6s\n", "configuration", "out bytes", "fast", "baseline",
                "reference", "memcpy(in+out)", "ratio", "memcpy(out)", "ratio");
    for (const Configuration& c : cConfigurations) {
        const std::string name = c.name;
        const double fast = reporter.ms("fast/" + name);
        const double fastBaseline = reporter.ms("fast_baseline/" + name);
        const double reference = reporter.ms("reference/" + name);
        const double inOut = reporter.ms("memcpy_in_out/" + name);
        const double out = reporter.ms("memcpy_out/" + name);
        std::printf("%-32s %9zu %8.3f %8.3f %9.3f %14.3f %6.2f %11.3f %6.2f\n", c.name, outputBytes(c), fast,
                    fastBaseline, reference, inOut, inOut > 0 ? fast / inOut : 0.0, out, out > 0 ? fast / out : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
