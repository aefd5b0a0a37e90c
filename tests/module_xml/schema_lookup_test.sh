#!/bin/bash
# The schema checks find the GenApi schema where a user can put it, report themselves
# skipped (exit 77, saying where) without it, and fail without it under CI=true.
# Usage: schema_lookup_test.sh <cmake/genapi_schema_test.sh>
set -u
runner=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/project" "$tmp/shared/genapi" "$tmp/elsewhere"
xsd=GenApiSchema_Version_1_1.xsd
failures=0

# expect <name> <exit code> <text in output> <env...> -- <runner args...>
expect() {
    local name=$1 code=$2 text=$3
    shift 3
    local envs=()
    while [ "$1" != -- ]; do envs+=("$1"); shift; done
    shift
    local out rc
    out=$(env -u CI -u GENAPI_SCHEMA "${envs[@]}" "$runner" "$@" 2>&1)
    rc=$?
    if [ "$rc" != "$code" ] || [[ "$out" != *"$text"* ]]; then
        echo "FAIL $name: exit $rc (want $code), output: $out (want: $text)"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

expect "absent: skipped, says where" 77 "put it at $tmp/shared/genapi/$xsd" -- - "$tmp/project" echo @SCHEMA@
expect "absent under CI: fails" 1 "FAILED" CI=true -- - "$tmp/project" echo @SCHEMA@
touch "$tmp/elsewhere/$xsd"
expect "configured path" 0 "uses $tmp/elsewhere/$xsd" -- "$tmp/elsewhere/$xsd" "$tmp/project" echo uses @SCHEMA@
expect "environment variable" 0 "uses $tmp/elsewhere/$xsd" GENAPI_SCHEMA="$tmp/elsewhere/$xsd" -- - "$tmp/project" echo uses @SCHEMA@
touch "$tmp/shared/genapi/$xsd"
expect "beside the checkout, put there after configure" 0 "uses $tmp/project/../shared/genapi/$xsd" CI=true -- - "$tmp/project" echo uses @SCHEMA@
expect "the check's own failure is a failure" 1 "" -- - "$tmp/project" false @SCHEMA@
[ $failures = 0 ]
