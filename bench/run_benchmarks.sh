#!/usr/bin/env bash
# Runs every benchmark of a build: bench/run_benchmarks.sh BUILD_DIR
# The renderer benchmark generates its photos (24 JPEGs of 6000 x 4000, half progressive, with
# EXIF) once into BUILD_DIR/bench-photos and reuses them; its decode floor needs djpeg
# (libjpeg-turbo-progs). Each benchmark prints its own figures; the renderer's ends with a summary
# of its targets. The window benchmark generates 100 photos of 6000 x 4000 into
# /tmp/tabulon-window-bench the first time (several minutes) and runs about five minutes.
set -euo pipefail

build_dir=${1:-build}
benchmarks=(project_bench image_ops_bench resample_bench renderer_bench image_list_bench window_bench)
cmake --build "$build_dir" --target "${benchmarks[@]}"
command -v djpeg >/dev/null || { echo "djpeg is missing (apt-get install libjpeg-turbo-progs)" >&2; exit 1; }

for name in project_bench image_ops_bench resample_bench; do
  echo "== $name"
  "$build_dir/bench/$name"
done
echo "== image_list_bench"
"$build_dir/bench/image_list_bench" | grep -v -e '^Read image' -e '^Loaded images'
echo "== renderer_bench"
"$build_dir/bench/renderer_bench" --photos="$build_dir/bench-photos"
echo "== window_bench"
QT_QPA_PLATFORM=offscreen "$build_dir/bench/window_bench"
