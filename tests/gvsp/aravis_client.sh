#!/bin/bash
# Debian's independent client streams from our emulator: arv-camera-test-0.8
# configures it through the emulator's GenApi description and must receive
# complete frames. Runs inside the network test bed.
set -u
[ "${NETBED:-}" = 1 ] || { echo "runs only inside the network test bed" >&2; exit 1; }
out="$(timeout -s INT 5 arv-camera-test-0.8 -a --no-packet-socket -j never -w 320 -h 240 2>&1)"
echo "$out" | tail -22
completed="$(echo "$out" | sed -n 's/^n_completed_buffers *= *//p')"
failures="$(echo "$out" | sed -n 's/^n_failures *= *//p')"
[ -n "$completed" ] || { echo "no statistics from arv-camera-test" >&2; exit 1; }
# About 4 s at 50 frames/s; allow for start-up and the last frame in flight.
[ "$completed" -ge 100 ] || { echo "only $completed complete frames" >&2; exit 1; }
# The independent receiver itself loses the odd frame now and then.
[ $((failures * 20)) -le "$completed" ] || { echo "$failures failed frames" >&2; exit 1; }
echo "arv-camera-test received $completed complete frames from the emulator"
