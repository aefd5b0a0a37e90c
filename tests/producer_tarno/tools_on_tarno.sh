#!/bin/bash
# gentl-info and gentl-grab on ProducerTarno.cti inside the network test bed: the ToF
# camera is listed under its family name and its multi-part buffers are acquired.
# Usage: tools_on_tarno.sh <gentl-info> <gentl-grab> <ProducerTarno.cti> <work dir>
set -u
[ "${NETBED:-}" = 1 ] || { echo "runs only inside the network test bed" >&2; exit 1; }
info="$1" grab="$2" cti="$3" work="$4"
fail() { echo "tools_on_tarno: $*" >&2; exit 1; }
mkdir -p "$work"

out="$("$info" "$cti" 2>&1)" || fail "gentl-info failed: $out"
echo "$out"
echo "$out" | grep -q 'TL_INFO_MODEL *"GenTL Producer for Korvel tarno-7 cameras"' || fail "no model text"
echo "$out" | grep -q 'Interface 0 *"Korvel tarno GenTL Interface Module"' || fail "no interface"

pgm="$work/intensity.pgm"
rm -f "$pgm"
out="$("$grab" "$cti" --frames 5 --buffers 4 --little-endian --start-reg 0x1000058 --stop-reg 0x100005C \
    --pgm "$pgm" 2>&1)" || fail "gentl-grab failed: $out"
echo "$out"
echo "$out" | grep -q '^1 camera(s)' || fail "not exactly one camera listed"
echo "$out" | grep -q 'Model  *tarno-7$' || fail "model not listed as tarno-7"
echo "$out" | grep -q 'Multi-part buffer of 3 parts' || fail "no multi-part buffer"
echo "$out" | grep -q 'part 0: 3D image *640x480, pixel format 0x026000c0, 3686400 bytes' || fail "part 0"
echo "$out" | grep -q 'part 1: 2D image *640x480, pixel format 0x01100007, 614400 bytes' || fail "part 1"
echo "$out" | grep -q 'part 2: confidence map 640x480, pixel format 0x011000c7, 614400 bytes' || fail "part 2"
echo "$out" | grep -q 'Summary: 5 frames' || fail "not 5 frames"
[ "$(head -c 15 "$pgm")" = "$(printf 'P5\n640 480\n6553')" ] || fail "intensity PGM header"
echo "tools_on_tarno: ok"
