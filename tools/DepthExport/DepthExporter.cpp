#include "DepthExport/DepthExporter.h"

#include "DepthExport/FalseColour.h"
#include "DepthExport/PlyWriter.h"
#include "DepthExport/PngWriter.h"

#include <cstring>

namespace DepthExport {

namespace {

// GenTL part data types and pixel format codes.
const size_t cPart3D = 5, cPartConfidence = 9;
const uint64_t cCoord3D_ABC32f = 0x026000C0, cCoord3D_C16 = 0x011000B8, cMono16 = 0x01100007;
const uint64_t cConfidence8 = 0x010800C6, cMono8 = 0x01080001, cConfidence16 = 0x011000C7;

size_t Pixels(const SPart& p) { return p.width * p.height; }

// The measured-pixel mask of a confidence part of `pixels` pixels; empty when there is none.
std::vector<uint8_t> ConfidenceMask(const std::vector<SPart>& parts, size_t pixels) {
    for (const SPart& p : parts) {
        if (p.dataType != cPartConfidence || Pixels(p) != pixels || !p.base) continue;
        std::vector<uint8_t> mask(pixels);
        if ((p.format == cConfidence8 || p.format == cMono8) && p.size >= pixels) {
            const uint8_t* c = static_cast<const uint8_t*>(p.base);
            for (size_t i = 0; i < pixels; ++i) mask[i] = c[i] != 0;
            return mask;
        }
        if ((p.format == cConfidence16 || p.format == cMono16) && p.size >= 2 * pixels) {
            const uint8_t* c = static_cast<const uint8_t*>(p.base);
            for (size_t i = 0; i < pixels; ++i) mask[i] = (c[2 * i] | c[2 * i + 1]) != 0;
            return mask;
        }
    }
    return {};
}

}  // namespace

CDepthExporter::CDepthExporter(std::string ply, std::string png16, std::string preview)
    : m_ply(std::move(ply)), m_png16(std::move(png16)), m_preview(std::move(preview)) {}

bool CDepthExporter::Done() const {
    return (m_ply.empty() || m_plyDone) && (m_png16.empty() || m_png16Done) && (m_preview.empty() || m_previewDone);
}

std::vector<std::string> CDepthExporter::Export(const std::vector<SPart>& parts, std::string* error) {
    std::vector<std::string> lines;
    for (const SPart& p : parts) {
        if (p.dataType != cPart3D || !p.base || Pixels(p) == 0) continue;
        const std::vector<uint8_t> mask = ConfidenceMask(parts, Pixels(p));
        const uint8_t* valid = mask.empty() ? nullptr : mask.data();
        if (p.format == cCoord3D_ABC32f && !m_ply.empty() && !m_plyDone && p.size >= Pixels(p) * 12) {
            // The part's floats are little-endian like the buffer; copied for alignment.
            std::vector<float> xyz(Pixels(p) * 3);
            std::memcpy(xyz.data(), p.base, xyz.size() * sizeof(float));
            const std::vector<float> points = CPlyWriter::ValidPoints(xyz.data(), Pixels(p), valid);
            m_plyDone = CPlyWriter::Write(m_ply, points);
            if (m_plyDone)
                lines.push_back("point cloud: " + std::to_string(points.size() / 3) + " of " +
                                std::to_string(Pixels(p)) + " points written to " + m_ply);
            else if (error)
                *error += "cannot write " + m_ply + "\n";
        }
        if ((p.format == cCoord3D_C16 || p.format == cMono16) && p.size >= Pixels(p) * 2) {
            std::vector<uint16_t> range(Pixels(p));
            std::memcpy(range.data(), p.base, range.size() * 2);
            const uint32_t w = uint32_t(p.width), h = uint32_t(p.height);
            if (!m_png16.empty() && !m_png16Done) {
                m_png16Done = CPngWriter::WriteGray16(m_png16, w, h, range.data());
                if (m_png16Done)
                    lines.push_back("range map: " + std::to_string(w) + "x" + std::to_string(h) +
                                    " 16-bit PNG written to " + m_png16);
                else if (error)
                    *error += "cannot write " + m_png16 + "\n";
            }
            if (!m_preview.empty() && !m_previewDone) {
                const std::vector<uint8_t> rgb = CFalseColour::Render(range.data(), w, h, valid);
                m_previewDone = CPngWriter::WriteRgb8(m_preview, w, h, rgb.data());
                if (m_previewDone)
                    lines.push_back("depth preview written to " + m_preview);
                else if (error)
                    *error += "cannot write " + m_preview + "\n";
            }
        }
    }
    return lines;
}

}  // namespace DepthExport
