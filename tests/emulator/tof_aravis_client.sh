#!/bin/bash
# Debian's independent client against the emulator's time-of-flight camera (camera 0 of
# the network test bed, started with --tof): arv-tool reads features through the
# camera's own description (little-endian feature registers, big-endian bootstrap),
# and arv-camera-test-0.8 streams its 640 x 960 Mono16 raw frames.
set -u
[ "${NETBED:-}" = 1 ] || { echo "runs only inside the network test bed" >&2; exit 1; }
fail() { echo "tof_aravis_client: $*" >&2; exit 1; }

out="$(timeout 10 arv-tool-0.8 -a "$NETBED_CAM0_IP" control DeviceVendorName DeviceModelName \
    DeviceFirmwareVersion Width Height PixelFormat PayloadSize SensorWidth SensorHeight \
    Scan3dPrincipalPointU Scan3dPrincipalPointV Scan3dFocalLength DeviceTLVersionMajor 2>&1)" ||
    fail "arv-tool failed: $out"
echo "$out"
expect() { echo "$out" | grep -q "^$1 = $2\( \|\$\)" || fail "expected $1 = $2"; }
expect DeviceVendorName Korvel
expect DeviceModelName tarno-7-GEV
expect DeviceFirmwareVersion 2.1.0
expect Width 640
expect Height 960
expect PixelFormat Mono16
expect PayloadSize 1228800
expect SensorWidth 640
expect SensorHeight 480
expect Scan3dPrincipalPointU 318.5
expect Scan3dPrincipalPointV 243.25
expect Scan3dFocalLength 612.5
expect DeviceTLVersionMajor 2

out="$(timeout -s INT 5 arv-camera-test-0.8 -a --no-packet-socket -j never 2>&1)"
echo "$out" | tail -22
completed="$(echo "$out" | sed -n 's/^n_completed_buffers *= *//p')"
failures="$(echo "$out" | sed -n 's/^n_failures *= *//p')"
mismatch="$(echo "$out" | sed -n 's/^n_size_mismatch_errors *= *//p')"
[ -n "$completed" ] || fail "no statistics from arv-camera-test"
# About 4 s at 20 frames/s; allow for start-up and the last frame in flight.
[ "$completed" -ge 40 ] || fail "only $completed complete frames"
[ $((failures * 20)) -le "$completed" ] || fail "$failures failed frames"
[ "${mismatch:-0}" = 0 ] || fail "$mismatch frames of the wrong size"
echo "arv-camera-test received $completed complete raw frames from the time-of-flight camera"
