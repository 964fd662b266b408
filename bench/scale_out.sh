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


"$render" --plan "$work/photos" > "$work/plan.json"
pages=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['pages'])" "$work/plan.json")
/usr/bin/time -f "%e %U %S" -o "$work/plan.time" "$render" --plan "$work/photos" > /dev/null

# Rounds alternate the two ways, so a busy machine weighs on both alike; medians are reported.
rounds=${ROUNDS:-3}
for r in $(seq 1 "$rounds"); do
  /usr/bin/time -f "%e %U %S" -o "$work/single.$r" "$render" -q --from-plan "$work/plan.json" -o "$work/single.pdf" > /dev/null
  rm -f "$work"/parts/*
  for k in 1 2 3; do
    /usr/bin/time -f "%e %U %S" -o "$work/shard$k.$r" \
      "$render" -q --from-plan "$work/plan.json" --shard "$k/3" -o "$work/parts/doc.pdf" > /dev/null
  done
  /usr/bin/time -f "%e %U %S" -o "$work/merge.$r" \
    qpdf --empty --pages $(ls -v "$work"/parts/doc.pages-*.pdf) -- "$work/merged.pdf"
done
python3 - "$work" "$rounds" "$count" "$pages" <<'PY'
import statistics, sys
work, rounds, count, pages = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
def read(name):
    wall, user, system = map(float, open(f"{work}/{name}").read().split())
    return wall, user + system
plan = read("plan.time")[1]
singles, splits, shard_walls = [], [], []
for r in range(1, rounds + 1):
    singles.append(read(f"single.{r}"))
    shards = [read(f"shard{k}.{r}") for k in (1, 2, 3)]
    splits.append(sum(cpu for _, cpu in shards) + read(f"merge.{r}")[1] + plan)
    shard_walls.append(max(wall for wall, _ in shards))
single_cpu = statistics.median(cpu for _, cpu in singles)
split_cpu = statistics.median(splits)
print(f"photos {count}, pages {pages}, {rounds} rounds (medians)")
print(f"one run:   cpu {single_cpu:.2f} s, wall {statistics.median(w for w, _ in singles):.2f} s")
print(f"3 shards:  cpu {split_cpu:.2f} s (shards + plan {plan:.2f} s + qpdf), slowest shard wall {statistics.median(shard_walls):.2f} s")
print(f"split cost: {100 * (split_cpu - single_cpu) / single_cpu:+.1f} % of processor time")
print("per round, one run / split cpu s:", ", ".join(f"{a[1]:.2f}/{b:.2f}" for a, b in zip(singles, splits)))
PY
echo "PDF bytes per page: $(( $(stat -c %s "$work/single.pdf") / pages ))"
