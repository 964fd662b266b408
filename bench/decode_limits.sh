#!/usr/bin/env bash
# Peak memory, time and the lines printed by tabulon-render on hostile decodes: four progressive
# 4:4:4 JPEGs of 17000 x 17000 on one page, and a 92-byte PNG claiming 300 x 900000 pixels.
# Usage: bench/decode_limits.sh [BUILD_DIR] [FIXTURE_DIR]   (fixtures are made once, ~2 GB RAM)
set -euo pipefail
build=${1:-build}
fixtures=${2:-/tmp/tabulon_decode_fixtures}
"$build/bench/decode_fixtures" "$fixtures"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

measure() {
  local name=$1
  shift
  /usr/bin/time -v -o "$out/time" "$build/tabulon-render" --quiet -o "$out/$name.pdf" "$@" \
    >"$out/stdout" 2>"$out/stderr" || true
  local peak wall
  peak=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$out/time")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$out/time")
  printf '%-26s peak %5s MB  wall %8s  stderr lines %d  stdout lines %d\n' "$name" "$peak" "$wall" \
    "$(wc -l <"$out/stderr")" "$(wc -l <"$out/stdout")"
  sed -n '1,6p' "$out/stdout" | sed 's/^/    /'
}

measure four_progressive --layout 2x2 "$fixtures"/progressive_{1,2,3,4}.jpg
measure flood_png "$fixtures/flood.png"
