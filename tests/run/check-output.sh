#!/bin/sh
# Runs a program of the run-time suite and compares what it writes
# (standard output and error together, addresses written as ADDR) with the
# expected text; with --status N the program must exit with N.
#
#   check-output.sh [--status N] EXPECTED PROGRAM [ARGS...]
set -u
status=0
if [ "$1" = "--status" ]; then
    status=$2
    shift 2
fi
expected=$1
shift
out=$(mktemp "${TMPDIR:-/tmp}/vekc-run.XXXXXX")
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
code=$?
if ! sed 's/0x[0-9a-fA-F]*/ADDR/g' "$out" | diff -u "$expected" -; then
    echo "check-output: $* wrote other text than $expected" >&2
    exit 1
fi
if [ "$code" -ne "$status" ]; then
    echo "check-output: $* exited with $code, not $status" >&2
    exit 1
fi
