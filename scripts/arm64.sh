#!/usr/bin/env bash
# Cross-builds the producers for 64-bit ARM Linux (aarch64), checks the exports of every
# arm64 producer module and runs the unit tests under qemu-aarch64 (those that need no
# network namespace): scripts/arm64.sh [build dir, default build-arm64] [cmake options...]
#
# The arm64 libraries come from Debian's arm64 packages, downloaded with a private apt
# state and unpacked with dpkg -x into <build dir>/sysroot: the host gets no foreign
# architecture and no package of it. The sysroot is kept and reused; delete it to refresh.
# JOBS limits build and test parallelism (default: all cores); SKIP_DEPS=1 installs nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
dir=${1:-build-arm64}
[ $# -gt 0 ] && shift
case $dir in /*) ;; *) dir=$top/$dir ;; esac
jobs=${JOBS:-$(nproc)}
sysroot=$dir/sysroot
export DEBIAN_FRONTEND=noninteractive
start=$(date +%s)

# Host tools: the cross compiler and binutils, the emulator, the build tools.
host_pkgs=(crossbuild-essential-arm64 binutils-aarch64-linux-gnu qemu-user
           cmake ninja-build pkg-config ca-certificates)
missing=()
for p in "${host_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "${SKIP_DEPS:-0}" = 1 ]; then
    echo "arm64: missing host packages: ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
fi

# Target packages: the -dev packages the build uses and the run-time libraries the test
# programs load under emulation (loader, libc, libgcc, libstdc++ included; the compiler
# links against its own copies of those).
target_pkgs=(
  libboost1.74-dev
  libboost-thread1.74-dev libboost-thread1.74.0
  libboost-system1.74-dev libboost-system1.74.0
  libboost-chrono1.74-dev libboost-chrono1.74.0
  libboost-atomic1.74-dev libboost-atomic1.74.0
  libboost-date-time1.74-dev libboost-date-time1.74.0
  libboost-serialization1.74-dev libboost-serialization1.74.0
  libfmt-dev libfmt9
  libtinyxml2-dev libtinyxml2-9
  libpng-dev libpng16-16 zlib1g-dev zlib1g
  libgtest-dev libgmock-dev
  libc6 libgcc-s1 libstdc++6)
stamp=$sysroot/.gentl-sysroot
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${target_pkgs[*]}" ]; then
  echo "=== arm64 sysroot: reusing $sysroot"
else
  echo "=== arm64 sysroot: downloading ${#target_pkgs[@]} Debian arm64 packages"
  rm -rf "$sysroot" "$dir/sysroot-apt"
  apt_dir=$dir/sysroot-apt
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/debs"
  : >"$apt_dir/status"
  # The host's sources and keys, with apt's own state (lists, cache, an empty package
  # database) in the build tree, and arm64 as the only architecture.
  apt_opts=(-o APT::Architecture=arm64 -o APT::Architectures::=arm64
            -o Dir::State::Lists="$apt_dir/lists" -o Dir::State::status="$apt_dir/status"
            -o Dir::Cache="$apt_dir/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  apt-get "${apt_opts[@]}" -qq update
  (cd "$apt_dir/debs" && apt-get "${apt_opts[@]}" -qq download "${target_pkgs[@]}")
  mkdir -p "$sysroot"
  for deb in "$apt_dir"/debs/*.deb; do
    dpkg -x "$deb" "$sysroot"
  done
  # Absolute links (/lib/ld-linux-aarch64.so.1 -> /lib/aarch64-linux-gnu/...) would point
  # into the host; make them relative so they resolve inside the sysroot.
  find "$sysroot" -type l -lname '/*' -print0 |
    while IFS= read -r -d '' link; do
      ln -sfnr "$sysroot$(readlink "$link")" "$link"
    done
  rm -rf "$apt_dir"
  echo "${target_pkgs[*]}" >"$stamp"
fi

# The bed's emulated cameras run as host programs: the host build's gev-emulator.
host_emulator=${GENTL_HOST_EMULATOR:-$top/build/tests/emulator/gev-emulator}
if [ ! -x "$host_emulator" ]; then
  host_build=$dir-host-emulator
  cmake -S "$top" -B "$host_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGENTL_TEST_DIRS=emulator >/dev/null
  cmake --build "$host_build" -j "$jobs" --target gev-emulator
  host_emulator=$host_build/tests/emulator/gev-emulator
fi

echo "=== $dir"
cmake -S "$top" -B "$dir" -G Ninja \
  -DGENTL_HOST_EMULATOR="$host_emulator" \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/aarch64-linux-gnu.cmake" \
  -DGENTL_ARM64_SYSROOT="$sysroot" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
  "$@" >/dev/null
cmake --build "$dir" -j "$jobs"

# Every producer module exports exactly the GenTL functions, read with the arm64 binutils.
shopt -s nullglob
ctis=("$dir"/producers/*.cti)
if [ ${#ctis[@]} -eq 0 ]; then
  echo "arm64: no producer module was built" >&2
  exit 1
fi
for cti in "${ctis[@]}"; do
  file_arch=$(aarch64-linux-gnu-readelf -h "$cti" | awk -F: '/Machine:/ {gsub(/^ +/, "", $2); print $2}')
  if [ "$file_arch" != AArch64 ]; then
    echo "arm64: $cti is not an AArch64 module ($file_arch)" >&2
    exit 1
  fi
  aarch64-linux-gnu-nm -D --defined-only "$cti" | awk '{print $3}' | sort |
    diff -u "$top/cmake/gentl-exports.txt" -
  echo "arm64: $(basename "$cti") exports exactly the $(wc -l <"$top/cmake/gentl-exports.txt") GenTL functions"
done

[ "${ARM64_BUILD_ONLY:-0}" = 1 ] && exit 0

# Unit tests under qemu-aarch64. Tests labelled netbed need network namespaces, which
# user-mode emulation cannot create. Also left out, for reasons outside the code under test:
# - Trace.*: the exported-function trace tests run their own program again through
#   /proc/self/exe; under qemu-user the child cannot start an arm64 program without a
#   binfmt_misc handler, which the host does not have.
skip='^Trace\.(EntryExitAndResultLinesAtFullLevel|DefaultsKeepTheFrameSilent|ErrorsOnlyAtLevelTwo|LongLinesAreCutAt511Characters)$'
# - thread_priority_unprivileged, while its command starts the arm64 program through setpriv
#   without ${CMAKE_CROSSCOMPILING_EMULATOR} in front (it passes when run that way).
if ! grep -qs 'add_test(\[=\[thread_priority_unprivileged\]=\].*qemu-aarch64' "$dir"/tests/gxapi/CTestTestfile.cmake; then
  skip+='|^thread_priority_unprivileged$'
fi
(cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 300 -LE netbed -E "$skip")

# End to end in the network test bed: the arm64 test programs and producers under
# qemu-aarch64 inside the bed's namespaces, the cameras (our emulator, Debian's simulator)
# as host programs. Left out, with the reason:
netbed_skip='^$'
echo "=== arm64: end-to-end tests in the network test bed under qemu-aarch64"
(cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 600 -L netbed -E "$netbed_skip")
echo "=== arm64 stage took $(( $(date +%s) - start )) s"
