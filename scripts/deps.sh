#!/usr/bin/env bash
# Installs what building, testing and running the producers needs (Debian 12, as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config git ca-certificates \
  libboost-dev libboost-thread-dev libboost-system-dev libboost-chrono-dev \
  libfmt-dev libtinyxml2-dev libssl-dev libpng-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  iproute2 nftables util-linux procps binutils \
  aravis-tools aravis-tools-cli libaravis-dev libxml2-utils \
  clang clang-format libclang-rt-14-dev >/dev/null
