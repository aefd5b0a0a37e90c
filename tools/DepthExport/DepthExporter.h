#pragma once
// Writes the depth parts of one multi-part buffer of a time-of-flight camera to files: a
// point cloud part (Coord3D_ABC32f) as PLY, a range map part (Coord3D_C16 or Mono16 as a
// 3D image) as a 16-bit PNG and as a false-colour preview PNG. A confidence map part, when
// the buffer has one, decides which pixels carry a measurement.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DepthExport {

// One part as the consumer sees it (the buffer part information of the GenTL interface).
struct SPart {
    const void* base = nullptr;
    size_t size = 0;
    size_t dataType = 0;  // PART_DATATYPE_*
    uint64_t format = 0;  // pixel format code
    size_t width = 0;
    size_t height = 0;
};

class CDepthExporter {
public:
    // Empty paths are not written.
    CDepthExporter(std::string ply, std::string png16, std::string preview);

    bool Wanted() const { return !m_ply.empty() || !m_png16.empty() || !m_preview.empty(); }
    // True once every wanted file has been written.
    bool Done() const;

    // Writes the files that these parts can give and that are not written yet; returns a
    // line per written file (empty when none was written). `error` receives failures.
    std::vector<std::string> Export(const std::vector<SPart>& parts, std::string* error);

private:
    std::string m_ply, m_png16, m_preview;
    bool m_plyDone = false, m_png16Done = false, m_previewDone = false;
};

}  // namespace DepthExport
