#!/bin/sh
# Runs one test process with a settings store, temporary folder and home of its own, so that
# tests running side by side never read or delete each other's files.
base="${TABULON_TEST_ROOT:-${TMPDIR:-/tmp}}"
mkdir -p "$base"
root=$(mktemp -d "$base/run.XXXXXX") || exit 1
mkdir "$root/config" "$root/tmp" "$root/home" "$root/cache" "$root/data"
export XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" XDG_DATA_HOME="$root/data"
export TMPDIR="$root/tmp" HOME="$root/home"
"$@"
status=$?
rm -rf "$root"
exit $status
