#!/bin/bash
# Checks the bed from inside: private namespaces, cameras reachable, nothing
# of the machine's own interfaces visible.
set -u
fail() { echo "netbed selftest: $*" >&2; exit 1; }

[ "${NETBED:-}" = 1 ] || fail "not inside a bed"
[ "$NETBED_CAMERAS" = 3 ] || fail "expected 3 cameras, got $NETBED_CAMERAS"
# Only lo and the bed's own links may exist here.
for link in $(ip -o link show | awk -F': ' '{print $2}' | cut -d@ -f1); do
    case "$link" in lo | nb[12] | vc[0-9]*) ;; *) fail "foreign interface $link in the bed" ;; esac
done
[ -d /run/netns ] || fail "no /run/netns"
for i in 0 1 2; do
    ip4_var="NETBED_CAM${i}_IP"; ns_var="NETBED_CAM${i}_NETNS"
    [ -e "${!ns_var}" ] || fail "namespace ${!ns_var} missing"
    ip netns exec "$(basename "${!ns_var}")" ip -4 -o addr show dev eth0 | grep -q "${!ip4_var}/" \
        || fail "camera $i has no address ${!ip4_var}"
done
[ "$NETBED_CAM2_SUBNET" = 2 ] || fail "camera 2 not on subnet 2"
[ "$NETBED_CAM2_IP" = 169.254.2.12 ] || fail "camera 2 address $NETBED_CAM2_IP"
# The independent GVCP client sees every camera.
list=$(timeout 10 arv-tool-0.8) || fail "arv-tool failed"
for i in 0 1 2; do
    ip4_var="NETBED_CAM${i}_IP"
    echo "$list" | grep -q "(${!ip4_var})" || fail "arv-tool does not list camera $i: $list"
done
# Our emulator's description is usable by the independent client.
out=$(timeout 10 arv-tool-0.8 -a "$NETBED_CAM0_IP" control Width PixelFormat AcquisitionMode GevSCPSPacketSize) \
    || fail "arv-tool control failed"
echo "$out" | grep -q "Width = 640" || fail "unexpected Width: $out"
echo "$out" | grep -q "PixelFormat = Mono8" || fail "unexpected PixelFormat: $out"
echo "netbed selftest passed"
