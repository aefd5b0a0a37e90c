#!/usr/bin/env bash
# The main job: installs what is needed, builds the producers and drives ProducerGigE.cti
# through its exported functions as a consumer would, against emulated cameras in a
# private network test bed (nothing is sent on this machine's real interfaces): it lists
# the bed's cameras, then grabs frames from the emulated camera EMU-1 and writes the
# first one to build/frame0.pgm. Then the ToF demo: ProducerTarno.cti acquires from the
# emulated time-of-flight camera and writes build/tof-cloud.ply (point cloud, binary PLY),
# build/tof-range.png (range map, 16-bit grayscale PNG) and build/tof-preview.png (the
# range map in false colour); see scripts/tof_demo.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
[ "${SKIP_DEPS:-0}" = 1 ] || scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
build/tools/gentl-info build/producers/ProducerGigE.cti
echo
tests/netbed/netbed.sh --emulator-bin build/tests/emulator/gev-emulator \
  --emulator --serial EMU-1 --camera-args "--stream fps=${FPS:-60},extended" \
  --emulator --serial EMU-2 --fake -- \
  build/tools/gentl-grab build/producers/ProducerGigE.cti \
  --frames "${FRAMES:-120}" --camera EMU-1 --pgm build/frame0.pgm
echo
build/tools/gentl-info build/producers/ProducerTarno.cti
echo
tests/netbed/netbed.sh --emulator-bin build/tests/emulator/gev-emulator \
  --emulator --serial TOF-1 --camera-args "--tof --tof-scene --stream fps=30,extended" \
  --emulator --serial EMU-2 --fake -- \
  scripts/tof_demo.sh build/producers/ProducerTarno.cti build "${TOF_FRAMES:-30}" build/tools/gentl-grab
