#!/bin/bash
# Runs a GenApi schema check, or reports it skipped when the schema or xmllint is absent.
# Usage: genapi_schema_test.sh <configured schema or -> <source dir> <command...>
# Every word @SCHEMA@ of the command becomes the schema's path. The schema is looked for
# at run time: the GENAPI_SCHEMA environment variable, the path given at configure time,
# then ../shared/genapi/ beside the checkout, so a file put there later needs no new
# configure. Skipped is exit 77; with CI=true a missing schema or xmllint fails instead,
# so CI keeps validating.
set -u
configured=$1 source_dir=$2
shift 2
name=GenApiSchema_Version_1_1.xsd
schema=
for candidate in "${GENAPI_SCHEMA:-}" "$configured" "$source_dir/../shared/genapi/$name"; do
    if [ -n "$candidate" ] && [ "$candidate" != - ] && [ -f "$candidate" ]; then
        schema=$candidate
        break
    fi
done

missing() {
    if [ "${CI:-}" = true ]; then
        echo "FAILED: $1" >&2
        exit 1
    fi
    echo "SKIPPED: $1"
    exit 77
}

if [ -z "$schema" ]; then
    missing "the GenApi 1.1 schema $name was not found; put it at $(realpath -m "$source_dir/../shared/genapi/$name") or set GENAPI_SCHEMA=/path/to/$name"
fi
command -v xmllint >/dev/null || missing "xmllint is not installed (Debian package libxml2-utils)"

args=()
for a in "$@"; do
    args+=("${a//@SCHEMA@/$schema}")
done
exec "${args[@]}"
