#include "CameraIntrinsics.h"

#include <GenTLProducerBase/GenTLTrace.h>

#include <cmath>

namespace ProducerHost {

namespace {

void traceReplaced(const char* name, double value, double replacement) {
    if (GenTLTraceOn(0x10, 1)) GenTLTrace("Camera reports unusable %s %g; using %g instead", name, value, replacement);
}

}  // namespace

unsigned CameraIntrinsics::sanitize() {
    const CameraIntrinsics defaults;
    unsigned replaced = 0;
    if (!std::isfinite(cx)) {
        traceReplaced("principal point column", cx, defaults.cx);
        cx = defaults.cx;
        ++replaced;
    }
    if (!std::isfinite(cy)) {
        traceReplaced("principal point row", cy, defaults.cy);
        cy = defaults.cy;
        ++replaced;
    }
    // A subnormal focal length passes "finite and above 0" but its reciprocal is infinite.
    if (!(std::isfinite(f) && f > 0.0f && std::isfinite(1.0f / f))) {
        traceReplaced("focal length", f, defaults.f);
        f = defaults.f;
        ++replaced;
    }
    return replaced + sanitizeSensorSize(width, height);
}

unsigned CameraIntrinsics::sanitizeSensorSize(uint32_t& width, uint32_t& height) {
    const CameraIntrinsics defaults;
    unsigned replaced = 0;
    if (width == 0 || width > cMaxSide) {
        traceReplaced("sensor width", width, defaults.width);
        width = defaults.width;
        ++replaced;
    }
    if (height == 0 || height > cMaxSide) {
        traceReplaced("sensor height", height, defaults.height);
        height = defaults.height;
        ++replaced;
    }
    return replaced;
}

}  // namespace ProducerHost
