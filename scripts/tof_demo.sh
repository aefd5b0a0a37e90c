#!/usr/bin/env bash
# The ToF demo, run inside the network test bed (scripts/main.sh starts the bed): through
# ProducerTarno.cti it acquires frames from the bed's time-of-flight camera twice and
# writes, into OUTDIR,
#   tof-cloud.ply      the point cloud (the default Range format Coord3D_ABC32f), binary PLY
#   tof-range.png      the range map (Range switched to Coord3D_C16), 16-bit grayscale PNG
#   tof-preview.png    the same range map in false colour
#   tof-intensity.pgm  the intensity image
# Usage: tof_demo.sh <ProducerTarno.cti> <outdir> <frames> <gentl-grab> [...]
# The arguments from <gentl-grab> on are the command that runs gentl-grab (a cross build
# puts its emulator in front).
set -euo pipefail
[ "${NETBED:-}" = 1 ] || { echo "tof_demo.sh runs only inside the network test bed" >&2; exit 1; }
[ $# -ge 4 ] || { echo "usage: tof_demo.sh <ProducerTarno.cti> <outdir> <frames> <gentl-grab> [...]" >&2; exit 2; }
cti=$1 out=$2 frames=$3
shift 3
grab=("$@")
mkdir -p "$out"
# Host registers of the camera's description (little-endian): acquisition start and stop,
# ComponentSelector (Range = 1) and PixelFormat (Coord3D_C16 = 0x011000B8).
common=(--frames "$frames" --buffers 4 --little-endian --start-reg 0x1000058 --stop-reg 0x100005C
        --pgm "$out/tof-intensity.pgm")
range_c16=(--reg 0x1000050=1 --reg 0x1000030=0x011000B8)
rm -f "$out/tof-cloud.ply" "$out/tof-range.png" "$out/tof-preview.png" "$out/tof-intensity.pgm"
"${grab[@]}" "$cti" "${common[@]}" --ply "$out/tof-cloud.ply"
echo
"${grab[@]}" "$cti" "${common[@]}" "${range_c16[@]}" --png16 "$out/tof-range.png" --preview "$out/tof-preview.png"
