#pragma once
// False-colour previews of depth maps for a person to look at: the viridis colour map,
// whose lightness rises evenly from dark violet to yellow (perceptually uniform, readable
// with the common colour-vision deficiencies and in grey print). Near points are bright,
// far points dark, pixels without a measurement black.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace DepthExport {

class CFalseColour {
public:
    // The colour at t in [0, 1] (clamped): 0 dark violet, 1 yellow.
    static void Colour(double t, uint8_t rgb[3]);

    // width x height samples to as many RGB pixels. A sample is measured when its mask entry
    // is non-zero (`valid` may be null: then when it is non-zero). The colour scale spans the
    // 1st to 99th percentile of the measured samples, so a few stray values do not squeeze
    // the rest into one colour; samples outside it take the end colours.
    static std::vector<uint8_t> Render(const uint16_t* samples, uint32_t width, uint32_t height, const uint8_t* valid);
};

}  // namespace DepthExport
