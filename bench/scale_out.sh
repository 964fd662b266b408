#!/usr/bin/env bash
# One job rendered on one machine against the same job split in three shards (run one after
# another, so each has the machine to itself): the processor time a split adds, and the PDF
# bytes per page. Usage: bench/scale_out.sh [BUILD_DIR] [PHOTOS] ; needs vips and qpdf.
set -euo pipefail
build=${1:-build}
count=${2:-240}
render=$(realpath "$build/tabulon-render")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/photos" "$work/parts"

# Camera-sized photos with detail, each file its own (the cache keys on paths).
vips gaussnoise "$work/noise.v" 3000 2000 --mean 128 --sigma 60
vips colourspace "$work/noise.v" "$work/grey.v" b-w
vips bandjoin "$work/grey.v $work/grey.v $work/grey.v" "$work/colour.v"
vips cast "$work/colour.v" "$work/seed.v" uchar
vips copy "$work/seed.v" "$work/seed.jpg[Q=90]"
for i in $(seq -w 1 "$count"); do cp "$work/seed.jpg" "$work/photos/photo_$i.jpg"; done

cpu() { awk '{printf "%.2f", $2 + $3}' "$1"; }
wall() { awk '{printf "%.2f", $1}' "$1"; }

"$render" --plan "$work/photos" > "$work/plan.json"
pages=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['pages'])" "$work/plan.json")
/usr/bin/time -f "%e %U %S" -o "$work/plan.time" "$render" --plan "$work/photos" > /dev/null

/usr/bin/time -f "%e %U %S" -o "$work/single.time" "$render" -q --from-plan "$work/plan.json" -o "$work/single.pdf" > /dev/null
for k in 1 2 3; do
  /usr/bin/time -f "%e %U %S" -o "$work/shard$k.time" \
    "$render" -q --from-plan "$work/plan.json" --shard "$k/3" -o "$work/parts/doc.pdf" > /dev/null
done
/usr/bin/time -f "%e %U %S" -o "$work/merge.time" \
  qpdf --empty --pages $(ls -v "$work"/parts/doc.pages-*.pdf) -- "$work/merged.pdf"

single=$(cpu "$work/single.time")
shards=$(python3 -c "print(round(sum(float(open('$work/shard%d.time' % k).read().split()[1]) + float(open('$work/shard%d.time' % k).read().split()[2]) for k in (1, 2, 3)), 2))")
plan=$(cpu "$work/plan.time")
merge=$(cpu "$work/merge.time")
echo "photos $count, pages $pages"
echo "single run:  wall $(wall "$work/single.time") s, cpu $single s"
for k in 1 2 3; do echo "shard $k/3:   wall $(wall "$work/shard$k.time") s, cpu $(cpu "$work/shard$k.time") s"; done
echo "plan: cpu $plan s; qpdf merge: cpu $merge s"
python3 - "$single" "$shards" "$plan" "$merge" <<'PY'
import sys
single, shards, plan, merge = map(float, sys.argv[1:])
total = shards + plan + merge
print(f"three shards + plan + merge: cpu {total:.2f} s = {100 * (total - single) / single:+.1f} % against one run")
PY
echo "PDF bytes per page: $(( $(stat -c %s "$work/single.pdf") / pages ))"
