#!/usr/bin/env bash
# Builds the Debian packages of both producers, one for amd64 from the plain build (build/)
# and one for arm64 from the cross build (build-arm64/), and checks each: unpacked with
# dpkg -x into a scratch folder (nothing is installed on this machine), it holds exactly
# the producer modules, the two tools, the README and the profile snippet; the modules are
# of the package's architecture; its Depends names the package of every library the
# modules and tools need (readelf -d); the amd64 ProducerGigE.cti loads from the unpacked
# folder and answers gentl-info; the profile snippet, sourced twice where a path is set
# already, adds the folder once and keeps the old entries.
# Existing build trees are reused; SKIP_DEPS=1 installs nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
[ "${SKIP_DEPS:-0}" = 1 ] || scripts/deps.sh
export SKIP_DEPS=1

scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ARM64_BUILD_ONLY=1 scripts/arm64.sh build-arm64 >/dev/null
rm -rf build/packages build-arm64/packages
(cd build && cpack -G DEB >/dev/null)
(cd build-arm64 && cpack -G DEB >/dev/null)

# Debian 12 package of each shared library the producers and tools may need.
declare -A package_of=(
  [libc.so.6]=libc6 [ld-linux-x86-64.so.2]=libc6 [ld-linux-aarch64.so.1]=libc6
  [libm.so.6]=libc6 [libgcc_s.so.1]=libgcc-s1 [libstdc++.so.6]=libstdc++6
  [libboost_chrono.so.1.74.0]=libboost-chrono1.74.0 [libboost_thread.so.1.74.0]=libboost-thread1.74.0
  [libboost_system.so.1.74.0]=libboost-system1.74.0 [libfmt.so.9]=libfmt9
  [libtinyxml2.so.9]=libtinyxml2-9 [libpng16.so.16]=libpng16-16 [libz.so.1]=zlib1g)

fail() { echo "package check: $*" >&2; exit 1; }

check() {
  local deb=$1 arch=$2 triplet=$3 readelf=$4 machine=$5
  [ -f "$deb" ] || fail "no package $deb"
  local root
  root=$(mktemp -d)
  trap 'rm -rf "$root"' RETURN
  dpkg -x "$deb" "$root"
  local expected actual
  expected=$(printf '%s\n' ./etc/profile.d/gentl-producers.sh ./usr/bin/gentl-grab ./usr/bin/gentl-info \
    "./usr/lib/$triplet/genicam/ProducerGigE.cti" "./usr/lib/$triplet/genicam/ProducerTarno.cti" \
    ./usr/share/doc/gentl-producers/README.md | sort)
  actual=$(cd "$root" && find . -type f | sort)
  diff -u <(echo "$expected") <(echo "$actual") || fail "$deb does not hold exactly the expected files"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"

  local depends needed f lib pkg
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
  needed=""
  for f in "$root"/usr/lib/"$triplet"/genicam/*.cti "$root"/usr/bin/*; do
    [ "$($readelf -h "$f" | awk -F: '/Machine:/ {gsub(/^ +/, "", $2); print $2}')" = "$machine" ] ||
      fail "$f is not an $machine file"
    for lib in $($readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      pkg=${package_of[$lib]:-}
      [ -n "$pkg" ] || fail "$(basename "$f") needs $lib, whose package is not known here"
      needed+="$pkg"$'\n'
    done
  done
  needed=$(echo -n "$needed" | sort -u)
  diff -u <(echo "$needed") <(echo "$depends") || fail "$deb: Depends differs from what its files link against"

  local snippet=$root/etc/profile.d/gentl-producers.sh path
  path=$(env GENICAM_GENTL64_PATH=/opt/a/genicam:/opt/b sh -c ". '$snippet'; . '$snippet'; echo \"\$GENICAM_GENTL64_PATH\"")
  [ "$path" = "/opt/a/genicam:/opt/b:/usr/lib/$triplet/genicam" ] || fail "profile snippet gives '$path'"
  path=$(env -u GENICAM_GENTL64_PATH sh -c ". '$snippet'; . '$snippet'; echo \"\$GENICAM_GENTL64_PATH\"")
  [ "$path" = "/usr/lib/$triplet/genicam" ] || fail "profile snippet gives '$path' on an empty path"

  if [ "$arch" = amd64 ]; then
    "$root/usr/bin/gentl-info" "$root/usr/lib/$triplet/genicam/ProducerGigE.cti" >"$root/info.txt" ||
      fail "gentl-info cannot load the unpacked ProducerGigE.cti"
    grep -q "ProducerGigE" "$root/info.txt" || fail "gentl-info does not name ProducerGigE"
  fi
  echo "package check: $(basename "$deb"): $(echo "$actual" | wc -l) files, Depends: $(echo $depends)"
}

check build/packages/gentl-producers_*_amd64.deb amd64 x86_64-linux-gnu readelf "Advanced Micro Devices X86-64"
check build-arm64/packages/gentl-producers_*_arm64.deb arm64 aarch64-linux-gnu aarch64-linux-gnu-readelf AArch64
echo "=== packages: $(ls build/packages/*.deb build-arm64/packages/*.deb | tr '\n' ' ')"
