#!/bin/bash
# Runs the ToF demo (scripts/tof_demo.sh) inside the network test bed and checks its
# files: the PLY header and its exact size for the vertex count it declares, the 16-bit
# grayscale range PNG and the RGB preview PNG, both 640 x 480.
# Usage: check_tof_demo.sh <tof_demo.sh> <ProducerTarno.cti> <work dir> <gentl-grab> [...]
set -u
[ "${NETBED:-}" = 1 ] || { echo "runs only inside the network test bed" >&2; exit 1; }
demo=$1 cti=$2 work=$3
shift 3
fail() { echo "check_tof_demo: $*" >&2; exit 1; }

"$demo" "$cti" "$work" 5 "$@" || fail "the demo failed"

ply=$work/tof-cloud.ply
[ -f "$ply" ] || fail "no $ply"
header=$(head -c 4096 "$ply" | sed -n '1,/^end_header$/p')
expected_start=$'ply\nformat binary_little_endian 1.0\ncomment written by gentl-grab\nelement vertex '
[ "${header:0:${#expected_start}}" = "$expected_start" ] || fail "PLY header starts wrongly: $header"
[ "$(echo "$header" | tail -4)" = $'property float x\nproperty float y\nproperty float z\nend_header' ] ||
  fail "PLY properties: $header"
vertices=$(echo "$header" | sed -n 's/^element vertex \([0-9]*\)$/\1/p')
# 640 x 480 pixels; the scene's window gives no return, so about 293800 remain.
[ "$vertices" -gt 290000 ] && [ "$vertices" -lt 307200 ] || fail "PLY vertex count $vertices"
size=$(stat -c %s "$ply")
[ "$size" -eq $(( ${#header} + 1 + 12 * vertices )) ] || fail "PLY size $size for $vertices vertices"

# IHDR: width and height (big-endian) at bytes 16 and 20, bit depth at 24, colour type at 25.
ihdr() { od -An -tu1 -j16 -N10 "$1" | tr -s ' ' | sed 's/^ //'; }
signature() { od -An -tx1 -N8 "$1" | tr -d ' '; }
for png in "$work/tof-range.png" "$work/tof-preview.png"; do
  [ -f "$png" ] || fail "no $png"
  [ "$(signature "$png")" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
done
# 640 = 0x280, 480 = 0x1E0; range: 16 bits, grey (0); preview: 8 bits, RGB (2).
[ "$(ihdr "$work/tof-range.png")" = "0 0 2 128 0 0 1 224 16 0" ] || fail "range PNG header: $(ihdr "$work/tof-range.png")"
[ "$(ihdr "$work/tof-preview.png")" = "0 0 2 128 0 0 1 224 8 2" ] || fail "preview PNG header: $(ihdr "$work/tof-preview.png")"
echo "check_tof_demo: ok ($vertices vertices)"
