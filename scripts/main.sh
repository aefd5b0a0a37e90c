#!/usr/bin/env bash
# The main job: installs what is needed, builds the producers and drives ProducerGigE.cti
# through its exported functions as a consumer would.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
[ "${SKIP_DEPS:-0}" = 1 ] || scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
build/tools/gentl-info build/producers/ProducerGigE.cti
