#!/bin/bash
# The time-of-flight camera's description validates against the GenApi schema: the
# file itself and the text the emulator serves, in both firmware register variants.
# Usage: check_tof_xml.sh <gev-emulator> <TofCamera.xml> <schema.xsd>
set -u
[ $# -eq 3 ] || { echo "usage: $0 emulator xml xsd" >&2; exit 2; }
emulator=$1 xml=$2 xsd=$3
command -v xmllint >/dev/null || { echo "xmllint not installed (libxml2-utils)" >&2; exit 1; }
status=0
xmllint --noout --schema "$xsd" "$xml" || status=1
for variant in Reg pValue; do
    served="$("$emulator" --tof --tof-firmware-node "$variant" --dump-xml)" || { status=1; continue; }
    echo "$served" | xmllint --noout --schema "$xsd" - || status=1
    echo "$served" | grep -q "<StringReg Name=\"DeviceFirmwareVersion_$variant\">" ||
        { echo "variant $variant: no firmware register DeviceFirmwareVersion_$variant" >&2; status=1; }
done
exit $status
