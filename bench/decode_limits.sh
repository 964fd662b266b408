#!/usr/bin/env bash
# Peak memory, time and the lines printed by tabulon-render on hostile decodes: four progressive
# 4:4:4 JPEGs of 17000 x 17000 on one page, a 92-byte PNG claiming 300 x 900000 pixels, and files
# whose containers understate their pictures (see bench/decode_fixtures.cpp).
# Usage: bench/decode_limits.sh [BUILD_DIR] [FIXTURE_DIR]   (fixtures are made once, ~2 GB RAM)
set -euo pipefail
build=${1:-build}
render=${RENDER:-$build/tabulon-render}  # another build's tabulon-render, for a before and after
fixtures=${2:-/tmp/tabulon_decode_fixtures}
"$build/bench/decode_fixtures" "$fixtures"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

measure() {
  local name=$1
  shift
  /usr/bin/time -v -o "$out/time" "$render" --quiet -o "$out/$name.pdf" "$@" \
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
measure animated_webp "$fixtures"/animated_{1,2}.webp
measure heif_grid "$fixtures"/grid_{1,2}.heic
measure heif_coded_large "$fixtures"/coded_large_{1,2,3,4,5,6}.heic
measure heif_alpha_12bit "$fixtures"/alpha12_{1,2,3,4,5,6}.heic
