#!/usr/bin/env bash
# Times tabulon-render against the decode floor and the tools a user would otherwise pick, on one
# generated set of photos, one command after another, and reports wall time and peak memory.
# Not part of ctest: run it by hand on an otherwise idle machine.
#
#   bench/render_vs_peers.sh [--build DIR] [--photos N] [--memory-photos N] [--repeat R] [--work DIR]
#
#   --build DIR           where tabulon-render was built (default: build)
#   --photos N            photos for the timing runs (default: 96, four A4 pages of 6x4)
#   --memory-photos N     also render N photos (links to the generated ones) and report the peak
#                         memory; 0 skips it (default: 2000)
#   --repeat R            runs per command; the median counts (default: 3)
#   --work DIR            photos and outputs; kept between runs so photos are made once
#                         (default: /tmp/tabulon-bench)
#
# Needs djpeg (libjpeg-turbo-progs), vips and vipsthumbnail (libvips-tools), montage
# (imagemagick), /usr/bin/time and python3.
set -euo pipefail

build=build
photos=96
memory_photos=2000
repeat=3
work=/tmp/tabulon-bench
while (($#)); do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --photos) photos=$2; shift 2 ;;
    --memory-photos) memory_photos=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

render=$(realpath "$build/tabulon-render")
for tool in "$render" djpeg vips vipsthumbnail montage /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

# The image cell of an A4 page of 6x4 with file name and date captions; JPEG decodes are reduced
# by the strongest of 1/2, 1/4 and 1/8 that keeps both sides at least this size.
cell=428
per_page=24
mkdir -p "$work"
set_dir="$work/photos-v2-$photos"
out="$work/out"
rm -rf "$out"
mkdir -p "$out"

# ---- Photos ---------------------------------------------------------------------------------------
# Smooth colour fields with fine grain: photo-like sizes and entropy (about 0.2 bytes a pixel at
# quality 90, chroma halved both ways as cameras store it). Sizes up to 6000 x 4000, every fifth
# progressive, every second with an EXIF date.
make_photos() {
  local dir=$1 count=$2
  local base="$work/base.v" base_portrait="$work/base-portrait.v"
  if [[ ! -f $base ]]; then
    echo "Making the base image..." >&2
    local tmp="$work/tmp"
    mkdir -p "$tmp"
    for band in r g b; do vips gaussnoise "$tmp/$band.v" 26 18 --mean 128 --sigma 60; done
    vips bandjoin "$tmp/r.v $tmp/g.v $tmp/b.v" "$tmp/small.v"
    vips resize "$tmp/small.v" "$tmp/coarse.v" 256 --kernel cubic
    vips gaussnoise "$tmp/grain.v" 6656 4608 --mean 0 --sigma 12
    vips gaussblur "$tmp/grain.v" "$tmp/soft.v" 0.8
    vips add "$tmp/coarse.v" "$tmp/soft.v" "$tmp/sum.v"
    vips crop "$tmp/sum.v" "$tmp/cropped.v" 128 128 6400 4352
    vips cast "$tmp/cropped.v" "$base" uchar
    vips rot "$base" "$base_portrait" d90
    rm -rf "$tmp"
  fi
  echo "Making $count photos in $dir..." >&2
  mkdir -p "$dir"
  local sizes=(6000x4000 4000x6000 4032x3024 5472x3648 3000x2000 1920x1080 2448x3264 4000x3000)
  : >"$dir/.manifest"
  for ((i = 0; i < count; i++)); do
    local size=${sizes[i % ${#sizes[@]}]} w h source sw sh
    w=${size%x*}
    h=${size#*x}
    if ((h > w)); then source=$base_portrait sw=4352 sh=6400; else source=$base sw=6400 sh=4352; fi
    local left=$(((i * 37) % (sw - w + 1))) top=$(((i * 53) % (sh - h + 1)))
    local name
    name=$(printf 'IMG_%04d.jpg' $((i + 1)))
    local options="Q=90,subsample_mode=on"
    ((i % 5 == 4)) && options+=",interlace"
    vips crop "$source" "$dir/$name[$options]" "$left" "$top" "$w" "$h"
    echo "$name $w $h" >>"$dir/.manifest"
  done
  # An EXIF block with DateTimeOriginal, put after the JFIF segment of every second photo.
  python3 - "$dir" <<'PY'
import os, struct, sys
folder = sys.argv[1]
names = sorted(n for n in os.listdir(folder) if n.endswith(".jpg"))
for index, name in enumerate(names):
    if index % 2:
        continue
    date = "20%02d:%02d:%02d %02d:%02d:%02d\0" % (14 + index % 10, 1 + index % 12, 1 + index % 28,
                                                  index % 24, index % 60, (index * 7) % 60)
    # Little-endian TIFF: IFD0 holds only the Exif IFD pointer; the Exif IFD holds the date.
    tiff = b"II*\0" + struct.pack("<I", 8)
    tiff += struct.pack("<H", 1) + struct.pack("<HHII", 0x8769, 4, 1, 26) + struct.pack("<I", 0)
    tiff += struct.pack("<H", 1) + struct.pack("<HHII", 0x9003, 2, 20, 44) + struct.pack("<I", 0)
    tiff += date.encode()
    segment = b"Exif\0\0" + tiff
    path = os.path.join(folder, name)
    data = open(path, "rb").read()
    at = 2
    if data[2:4] == b"\xff\xe0":
        at = 4 + struct.unpack(">H", data[4:6])[0]
    data = data[:at] + b"\xff\xe1" + struct.pack(">H", len(segment) + 2) + segment + data[at:]
    open(path, "wb").write(data)
PY
  touch "$dir/.complete"
}

[[ -f $set_dir/.complete ]] || make_photos "$set_dir" "$photos"
mapfile -t files < <(find "$set_dir" -maxdepth 1 -name '*.jpg' | sort)
pages=$(((${#files[@]} + per_page - 1) / per_page))

# ---- Measuring ------------------------------------------------------------------------------------
# Runs a command R times; prints "wall-seconds cpu-seconds peak-megabytes": the medians of wall
# and processor time (user and system, all processes), and the peak of the largest process.
measure() {
  local times=() cpus=() peaks=() stats="$work/time.txt"
  for ((run = 0; run < repeat; run++)); do
    /usr/bin/time -f "%e %U %S %M" -o "$stats" "$@" >/dev/null 2>"$work/stderr.txt" || {
      echo "failed: $*" >&2
      cat "$work/stderr.txt" >&2
      return 1
    }
    read -r seconds user system kilobytes <"$stats"
    times+=("$seconds")
    cpus+=("$(python3 -c "print($user + $system)")")
    peaks+=("$kilobytes")
  done
  python3 -c 'import sys, statistics as s
t = [float(x) for x in sys.argv[1].split()]; c = [float(x) for x in sys.argv[2].split()]
m = [int(x) for x in sys.argv[3].split()]
print("%.2f %.2f %.0f" % (s.median(t), s.median(c), max(m) / 1024))' "${times[*]}" "${cpus[*]}" "${peaks[*]}"
}

# The decode floor: every file decoded once, one after another, at the renderer's reduction.
decode_floor_script="$work/decode-floor.sh"
{
  echo "#!/usr/bin/env bash"
  while read -r name w h; do
    scale=1
    for factor in 2 4 8; do
      if (((w + factor - 1) / factor >= cell && (h + factor - 1) / factor >= cell)); then scale=$factor; fi
    done
    echo "djpeg -scale 1/$scale -outfile /dev/null '$set_dir/$name'"
  done <"$set_dir/.manifest"
} >"$decode_floor_script"
chmod +x "$decode_floor_script"

# libvips' command line: thumbnails, then one arrayjoin per page of 4 x 6.
vips_peer_script="$work/vips-peer.sh"
{
  echo "#!/usr/bin/env bash"
  echo "set -e"
  echo "rm -rf '$out/vips' && mkdir -p '$out/vips'"
  echo "vipsthumbnail --size ${cell}x${cell} -o '$out/vips/%s.v' ${files[*]}"
  for ((page = 0; page < pages; page++)); do
    list=""
    for file in "${files[@]:page * per_page:per_page}"; do list+="$out/vips/$(basename "${file%.jpg}").v "; done
    echo "vips arrayjoin '$list' '$out/vips/page-$((page + 1)).jpg[Q=92]' --across 4 --shim 20 --background 255 --halign centre --valign centre"
  done
} >"$vips_peer_script"
chmod +x "$vips_peer_script"

# ImageMagick's montage, with a policy that lets it hold this many photos.
magick_dir="$work/magick"
mkdir -p "$magick_dir"
cat >"$magick_dir/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="area" value="4GP"/>
  <policy domain="resource" name="disk" value="64GiB"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
</policymap>
XML

megapixels=$(awk '{s += $2 * $3} END {printf "%.0f", s / 1e6}' "$set_dir/.manifest")
progressive=$(((${#files[@]} + 0) / 5))
echo
echo "${#files[@]} photos ($megapixels MP, $progressive progressive, $(((${#files[@]} + 1) / 2)) with EXIF dates)" \
  "to $pages A4 pages of 6x4; median of $repeat runs; $(nproc) cores"
printf '%-36s %9s %9s %9s\n' "" "wall s" "cpu s" "peak MB"
row() { printf '%-36s %9s %9s %9s\n' "$1" "$2" "$3" "$4"; }

read -r pdf_s pdf_cpu pdf_mb < <(measure "$render" -q -o "$out/tabulon.pdf" "${files[@]}")
row "tabulon-render to PDF" "$pdf_s" "$pdf_cpu" "$pdf_mb"
read -r tiff_s tiff_cpu tiff_mb < <(measure "$render" -q -o "$out/tabulon.tiff" "${files[@]}")
row "tabulon-render to TIFF" "$tiff_s" "$tiff_cpu" "$tiff_mb"
read -r floor_s floor_cpu floor_mb < <(measure "$decode_floor_script")
row "decode floor (djpeg, one core)" "$floor_s" "$floor_cpu" "$floor_mb"
read -r vips_s vips_cpu vips_mb < <(measure "$vips_peer_script")
row "vipsthumbnail + vips arrayjoin" "$vips_s" "$vips_cpu" "$vips_mb"
read -r magick_s magick_cpu magick_mb < <(MAGICK_CONFIGURE_PATH="$magick_dir" measure montage -define "jpeg:size=$((2 * cell))x$((2 * cell))" \
  -label '%f' -pointsize 12 "${files[@]}" -tile 4x6 -geometry "${cell}x${cell}+20+20" -quality 92 "$out/montage-%d.jpg")
row "ImageMagick montage" "$magick_s" "$magick_cpu" "$magick_mb"

ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
echo "(wall time counts; processor time shows what other load on the machine took from it)"
echo
echo "tabulon-render to PDF / decode floor:   $(ratio "$pdf_s" "$floor_s")  (target at most 0.75)"
echo "tabulon-render to PDF / libvips CLI:    $(ratio "$pdf_s" "$vips_s")  (target at most 0.5)"
echo "montage / tabulon-render to PDF:        $(ratio "$magick_s" "$pdf_s")  (target at least 8)"

if ((memory_photos > 0)); then
  many="$work/many-$memory_photos"
  if [[ ! -f $many/.complete ]]; then
    rm -rf "$many"
    mkdir -p "$many"
    # Distinct names, so every one is a photo of its own to the renderer.
    for ((i = 0; i < memory_photos; i++)); do
      ln -s "${files[i % ${#files[@]}]}" "$many/$(printf 'P%05d.jpg' $((i + 1)))"
    done
    touch "$many/.complete"
  fi
  echo
  echo "$memory_photos photos to $(((memory_photos + per_page - 1) / per_page)) A4 pages (one run each):"
  repeat=1
  read -r s cpu mb < <(measure "$render" -q -o "$out/many.pdf" "$many")
  row "tabulon-render to PDF" "$s" "$cpu" "$mb"
  read -r s cpu mb < <(measure "$render" -q -o "$out/many.tiff" "$many")
  row "tabulon-render to TIFF" "$s" "$cpu" "$mb"
  echo "(target: peak memory under 400 MB)"
fi
