#!/bin/bash
# Runs the producer stream benchmark in a fresh network test bed: one bare camera
# namespace for the in-process emulator, links raised to a 9000-byte MTU.
# Usage: run_producer_stream_bench.sh <producer_stream_bench> <ProducerGigE.cti> [options]
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
exec "$here/../tests/netbed/netbed.sh" --namespace -- \
    bash -c 'ip link set nb1 mtu 9000 && ip link set vc0 mtu 9000 &&
             ip netns exec cam0 ip link set eth0 mtu 9000 && exec "$0" "$@"' "$@"
