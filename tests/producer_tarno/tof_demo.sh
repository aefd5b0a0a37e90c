#!/bin/bash
# The ToF demo in the network test bed: a binary PLY whose size matches its vertex count,
# a 16-bit grey PNG of the range map and an 8-bit RGB preview, all 640 x 480.
# Usage: tof_demo.sh <tof-demo> <ProducerTarno.cti> <work dir>
set -u
[ "${NETBED:-}" = 1 ] || { echo "runs only inside the network test bed" >&2; exit 1; }
demo="$1" cti="$2" work="$3"
fail() { echo "tof_demo: $*" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work"
"$demo" "$cti" "$work" || fail "tof-demo failed"

ply="$work/pointcloud.ply"
header="$(sed -n '1,/^end_header$/p' "$ply")"
echo "$header" | head -2 | tr '\n' ' ' | grep -q '^ply format binary_little_endian 1.0' || fail "PLY header"
vertices="$(echo "$header" | sed -n 's/^element vertex //p')"
[ -n "$vertices" ] && [ "$vertices" -gt 0 ] && [ "$vertices" -le 307200 ] || fail "vertex count '$vertices'"
expected=$(( ${#header} + 1 + vertices * 14 ))
[ "$(stat -c %s "$ply")" = "$expected" ] || fail "PLY size $(stat -c %s "$ply"), expected $expected"

# IHDR: width and height (big-endian), bit depth, colour type.
ihdr() { od -An -tx1 -j16 -N10 "$1" | tr -d ' \n'; }
[ "$(head -c 8 "$work/range16.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "range PNG signature"
[ "$(ihdr "$work/range16.png")" = 00000280000001e01000 ] || fail "range PNG is not 640x480 16-bit grey"
[ "$(ihdr "$work/depth_preview.png")" = 00000280000001e00802 ] || fail "preview PNG is not 640x480 8-bit RGB"
echo "tof_demo: ok ($vertices points)"
