#include "DepthExport/FalseColour.h"

#include <algorithm>
#include <cmath>

namespace DepthExport {

void CFalseColour::Colour(double t, uint8_t rgb[3]) {
    t = std::isnan(t) ? 0.0 : std::min(1.0, std::max(0.0, t));
    // A degree-6 polynomial fit of viridis per channel (within a few 8-bit steps).
    static const double c[7][3] = {{0.2777273272234177, 0.005407344544966578, 0.3340998053353061},
                                   {0.1050930431085774, 1.404613529898575, 1.384590162594685},
                                   {-0.3308618287255563, 0.214847559468213, 0.09509516302823659},
                                   {-4.634230498983486, -5.799100973351585, -19.33244095627987},
                                   {6.228269936347081, 14.17993336680509, 56.69055260068105},
                                   {4.776384997670288, -13.74514537774601, -65.35303263337234},
                                   {-5.435455855934631, 4.645852612178535, 26.3124352495832}};
    for (int ch = 0; ch < 3; ++ch) {
        double v = c[6][ch];
        for (int k = 5; k >= 0; --k) v = v * t + c[k][ch];
        rgb[ch] = uint8_t(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0));
    }
}

std::vector<uint8_t> CFalseColour::Render(const uint16_t* samples, uint32_t width, uint32_t height,
                                          const uint8_t* valid) {
    const size_t pixels = size_t(width) * height;
    std::vector<uint8_t> rgb(pixels * 3, 0);
    auto measured = [&](size_t i) { return valid ? valid[i] != 0 : samples[i] != 0; };
    std::vector<size_t> histogram(65536, 0);
    size_t count = 0;
    for (size_t i = 0; i < pixels; ++i)
        if (measured(i)) {
            ++histogram[samples[i]];
            ++count;
        }
    if (count == 0) return rgb;
    // The sample value of the given rank among the measured ones, counted from 0.
    auto ranked = [&](size_t rank) {
        size_t seen = 0;
        for (size_t v = 0; v < histogram.size(); ++v) {
            seen += histogram[v];
            if (seen > rank) return double(v);
        }
        return 65535.0;
    };
    // The 1st and 99th percentile, rounded outwards so that few samples span the scale.
    const double low = ranked(size_t(std::floor(0.01 * double(count - 1))));
    const double high = ranked(size_t(std::ceil(0.99 * double(count - 1))));
    const double span = high > low ? high - low : 1.0;
    // One colour per sample value, near (small) bright.
    std::vector<uint8_t> table(65536 * 3);
    for (size_t v = 0; v < 65536; ++v) Colour(1.0 - (double(v) - low) / span, &table[3 * v]);
    for (size_t i = 0; i < pixels; ++i)
        if (measured(i)) std::copy_n(&table[3 * size_t(samples[i])], 3, &rgb[3 * i]);
    return rgb;
}

}  // namespace DepthExport
