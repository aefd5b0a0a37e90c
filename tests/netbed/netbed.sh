#!/bin/bash
# netbed.sh - run a command inside a private network test bed with GigE Vision
# cameras. Nothing is ever sent on the machine's real interfaces: the bed lives
# in fresh network, mount and PID namespaces that vanish with it.
#
# Usage: netbed.sh [bed options] [camera ...] [--] command [args...]
#
# Cameras (each starts a new camera; the camera options below apply to the
# camera named last):
#   --emulator            our gev-emulator (the executable: --emulator-bin)
#   --fake                Debian's arv-fake-gv-camera-0.8 (package aravis-tools)
#   --namespace           a camera namespace without a camera process, for
#                         tests that start the in-process emulator there
# Camera options:
#   --subnet N            put the camera on host subnet N (1 or 2; default 1)
#   --serial S            serial number (emulator and fake)
#   --camera-args "A B"   extra gev-emulator options (e.g. "--faults drop@3")
# Bed options:
#   --emulator-bin PATH   gev-emulator executable (default $NETBED_EMULATOR_BIN,
#                         else gev-emulator from PATH)
#   --subnets N           number of host interfaces (default: highest subnet used)
#   --drop-every N        nftables in every camera namespace drops every Nth
#                         GVCP datagram the camera sends (numgen inc mod N)
#   --dup-every N         ... and sends every Nth one twice (dup to the host),
#                         counted in table "ip netbed_dup" of the camera namespace
#   --stream-drop-every N nftables in every camera namespace drops every Nth
#                         UDP datagram the camera sends from any port but GVCP's
#                         (its stream), counted from the camera's first one
#   --stream-drop-first K ... the first one dropped is the Kth (default N)
#   --no-brd              host addresses without a broadcast address (as
#                         "ip addr add A/P dev D" leaves them)
#   --mtu N               MTU of every link of the bed: bridges and both ends of
#                         each veth (default: the system's, 1500; at most 65535)
#   -h, --help            this text
#
# Topology: the command runs in the bed's host namespace with lo up and one
# bridge per subnet, nbN = 169.254.N.1 (/16 with one subnet, /24 with two).
# Camera i (counted from 0 in command-line order) lives in namespace cam<i>
# (/run/netns/cam<i>, a private tmpfs), joined to its bridge by a veth pair
# (host side vc<i>, camera side eth0) with address 169.254.N.(10+i) and a
# default route over eth0.
#
# Environment given to the command:
#   NETBED=1, NETBED_SUBNETS, NETBED_PREFIX (16 or 24), NETBED_CAMERAS (count),
#   NETBED_DROP_EVERY, NETBED_DUP_EVERY, NETBED_STREAM_DROP_EVERY (with
#   --drop-every, --dup-every, --stream-drop-every)
#   NETBED_MTU (with --mtu)
#   NETBED_HOST_IP<n>, NETBED_HOST_IF<n>              for subnets n = 1, 2
#   NETBED_CAM<i>_IP, NETBED_CAM<i>_KIND (emulator|fake|namespace),
#   NETBED_CAM<i>_NETNS, NETBED_CAM<i>_SERIAL, NETBED_CAM<i>_SUBNET,
#   NETBED_CAM<i>_PID (camera process, empty for a bare namespace)
#
# The exit status is the command's. The bed needs root and unshare; without
# them it fails loudly with status 1, so that a test run never passes silently.
#
# Example (as root): list the cameras with the independent GVCP client:
#   tests/netbed/netbed.sh --emulator-bin build/tests/emulator/gev-emulator \
#       --emulator --fake --emulator --subnet 2 -- arv-tool-0.8

set -u

die() {
    echo "netbed: $*" >&2
    exit 1
}

usage() {
    sed -n '2,/^$/p' "$0" | sed 's/^# \{0,1\}//'
}

if [ "${NETBED_INSIDE:-}" != 1 ]; then
    case "${1:-}" in -h | --help) usage; exit 0 ;; esac
    [ "$(id -u)" = 0 ] || die "needs root to build network namespaces (running as uid $(id -u))"
    command -v unshare >/dev/null || die "unshare not found"
    command -v ip >/dev/null || die "ip (iproute2) not found"
    NETBED_INSIDE=1 exec unshare --net --mount --pid --fork --kill-child --mount-proc "$0" "$@"
    die "cannot exec unshare"
fi

# --- inside the bed ---------------------------------------------------------

kinds=() subnets_of=() serials=() extra=()
emulator_bin="${NETBED_EMULATOR_BIN:-$(command -v gev-emulator || true)}"
subnet_count=0
drop_every=0
dup_every=0
stream_drop_every=0
stream_drop_first=0
host_brd="brd +"
mtu=""

while [ $# -gt 0 ]; do
    case "$1" in
    --emulator | --fake | --namespace)
        kinds+=("${1#--}"); subnets_of+=(1); serials+=(""); extra+=("")
        ;;
    --subnet | --serial | --camera-args)
        [ $# -ge 2 ] || die "$1 needs a value"
        [ ${#kinds[@]} -gt 0 ] || die "$1 given before any camera"
        last=$((${#kinds[@]} - 1))
        case "$1" in
        --subnet) subnets_of[$last]="$2" ;;
        --serial) serials[$last]="$2" ;;
        --camera-args) extra[$last]="$2" ;;
        esac
        shift
        ;;
    --emulator-bin) [ $# -ge 2 ] || die "$1 needs a value"; emulator_bin="$2"; shift ;;
    --subnets) [ $# -ge 2 ] || die "$1 needs a value"; subnet_count="$2"; shift ;;
    --drop-every) [ $# -ge 2 ] || die "$1 needs a value"; drop_every="$2"; shift ;;
    --dup-every) [ $# -ge 2 ] || die "$1 needs a value"; dup_every="$2"; shift ;;
    --stream-drop-every) [ $# -ge 2 ] || die "$1 needs a value"; stream_drop_every="$2"; shift ;;
    --stream-drop-first) [ $# -ge 2 ] || die "$1 needs a value"; stream_drop_first="$2"; shift ;;
    --no-brd) host_brd="" ;;
    --mtu) [ $# -ge 2 ] || die "$1 needs a value"; mtu="$2"; shift ;;
    -h | --help) usage; exit 0 ;;
    --) shift; break ;;
    -*) die "unknown option $1 (see --help)" ;;
    *) break ;;
    esac
    shift
done
[ $# -gt 0 ] || die "no command given"

for s in "${subnets_of[@]}"; do
    case "$s" in 1 | 2) ;; *) die "subnet must be 1 or 2, not $s" ;; esac
    [ "$s" -gt "$subnet_count" ] && subnet_count=$s
done
[ "$subnet_count" -ge 1 ] || subnet_count=1
if [ -n "$mtu" ]; then
    case "$mtu" in *[!0-9]*) die "--mtu needs a number, not $mtu" ;; esac
    { [ "$mtu" -ge 68 ] && [ "$mtu" -le 65535 ]; } || die "--mtu must lie in 68..65535, not $mtu"
fi
prefix=16
[ "$subnet_count" -gt 1 ] && prefix=24

set -e
mount --make-rprivate /
mkdir -p /run/netns
mount -t tmpfs -o mode=0755 netbed /run/netns
ip link set lo up

export NETBED=1 NETBED_SUBNETS=$subnet_count NETBED_PREFIX=$prefix NETBED_CAMERAS=${#kinds[@]}
[ "$drop_every" -gt 0 ] && export NETBED_DROP_EVERY=$drop_every
[ "$dup_every" -gt 0 ] && export NETBED_DUP_EVERY=$dup_every
[ "$stream_drop_every" -gt 0 ] && export NETBED_STREAM_DROP_EVERY=$stream_drop_every
[ "$stream_drop_first" -gt 0 ] || stream_drop_first=$stream_drop_every
[ -n "$mtu" ] && export NETBED_MTU=$mtu
for n in $(seq 1 "$subnet_count"); do
    ip link add "nb$n" type bridge
    [ -n "$mtu" ] && ip link set "nb$n" mtu "$mtu"
    # shellcheck disable=SC2086
    ip addr add "169.254.$n.1/$prefix" $host_brd dev "nb$n"
    ip link set "nb$n" up
    export "NETBED_HOST_IP$n=169.254.$n.1" "NETBED_HOST_IF$n=nb$n"
done

pids=()
cleanup() {
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap cleanup EXIT

wait_udp_port() { # namespace, port
    for _ in $(seq 1 100); do
        if ip netns exec "$1" ss -Hlun "sport = :$2" 2>/dev/null | grep -q .; then
            return 0
        fi
        sleep 0.05
    done
    return 1
}

for i in "${!kinds[@]}"; do
    ns="cam$i" n="${subnets_of[$i]}" ip4="169.254.${subnets_of[$i]}.$((10 + i))"
    serial="${serials[$i]}"
    ip netns add "$ns"
    ip link add "vc$i" type veth peer name eth0 netns "$ns"
    if [ -n "$mtu" ]; then
        ip link set "vc$i" mtu "$mtu"
        ip -n "$ns" link set eth0 mtu "$mtu"
    fi
    ip link set "vc$i" master "nb$n" up
    ip -n "$ns" link set lo up
    ip -n "$ns" addr add "$ip4/$prefix" brd + dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$ns" route add default dev eth0
    if [ "$drop_every" -gt 0 ]; then
        ip netns exec "$ns" nft -f - <<NFT
table inet netbed {
    chain out {
        type filter hook output priority 0;
        udp sport 3956 numgen inc mod $drop_every 0 drop
    }
}
NFT
    fi
    if [ "$stream_drop_every" -gt 0 ]; then
        ip netns exec "$ns" nft -f - <<NFT
table inet netbed_stream {
    chain out {
        type filter hook output priority 0;
        udp sport != 3956 numgen inc mod $stream_drop_every $(((stream_drop_first - 1) % stream_drop_every)) counter drop
    }
}
NFT
    fi
    if [ "$dup_every" -gt 0 ]; then
        ip netns exec "$ns" nft -f - <<NFT
table ip netbed_dup {
    chain out {
        type filter hook output priority 0;
        udp sport 3956 numgen inc mod $dup_every 0 counter dup to 169.254.$n.1
    }
}
NFT
    fi
    pid=""
    case "${kinds[$i]}" in
    emulator)
        [ -x "$emulator_bin" ] || die "gev-emulator not found (give --emulator-bin or NETBED_EMULATOR_BIN)"
        [ -n "$serial" ] || serial="EMU$((10 + i))"
        mask=255.255.0.0
        [ "$prefix" = 24 ] && mask=255.255.255.0
        # shellcheck disable=SC2086
        ip netns exec "$ns" "$emulator_bin" --ip "$ip4" --mask "$mask" --serial "$serial" \
            --mac "02:4b:56:00:0$n:$(printf %02x $((10 + i)))" ${extra[$i]} >/dev/null &
        pid=$!
        ;;
    fake)
        command -v arv-fake-gv-camera-0.8 >/dev/null || die "arv-fake-gv-camera-0.8 not installed"
        [ -n "$serial" ] || serial="FAKE$((10 + i))"
        ip netns exec "$ns" arv-fake-gv-camera-0.8 -i eth0 -s "$serial" >/dev/null 2>&1 &
        pid=$!
        ;;
    namespace) ;;
    esac
    if [ -n "$pid" ]; then
        pids+=("$pid")
        wait_udp_port "$ns" 3956 || die "camera $i (${kinds[$i]}) did not start listening in $ns"
    fi
    export "NETBED_CAM${i}_IP=$ip4" "NETBED_CAM${i}_KIND=${kinds[$i]}" "NETBED_CAM${i}_NETNS=/run/netns/$ns" \
        "NETBED_CAM${i}_SERIAL=$serial" "NETBED_CAM${i}_SUBNET=$n" "NETBED_CAM${i}_PID=$pid"
done
set +e

"$@"
status=$?
exit $status
