#!/bin/bash
# The time-of-flight camera's description validates against the GenApi schema: the
# file itself and the text the emulator serves, in both firmware register variants.
# Usage: check_tof_xml.sh <TofCamera.xml> <schema.xsd> <gev-emulator command...>
# (the command may start with a cross-compiling emulator such as qemu-aarch64)
set -u
[ $# -ge 3 ] || { echo "usage: $0 xml xsd emulator-command..." >&2; exit 2; }
xml=$1 xsd=$2
shift 2
emulator=("$@")
command -v xmllint >/dev/null || { echo "xmllint not installed (libxml2-utils)" >&2; exit 1; }
status=0
xmllint --noout --schema "$xsd" "$xml" || status=1
for variant in Reg pValue; do
    served="$("${emulator[@]}" --tof --tof-firmware-node "$variant" --dump-xml)" || { status=1; continue; }
    echo "$served" | xmllint --noout --schema "$xsd" - || status=1
    echo "$served" | grep -q "<StringReg Name=\"DeviceFirmwareVersion_$variant\">" ||
        { echo "variant $variant: no firmware register DeviceFirmwareVersion_$variant" >&2; status=1; }
done
exit $status
