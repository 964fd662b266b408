#!/usr/bin/env bash
# Installs the Debian 12 packages Tabulon needs to build, run and test. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libqt6svg6 qt6-qpa-plugins libqt6printsupport6
  # Qt's own texts (file dialogs, standard buttons) in the Japanese interface
  qt6-translations-l10n
  libvips-dev libfreetype-dev libharfbuzz-dev libfontconfig-dev libexif-dev libjpeg62-turbo-dev libtiff-dev
  libcairo2-dev zlib1g-dev nlohmann-json3-dev
  # HEIC/HEIF and WebP photos: libvips decodes them through libheif (HEVC by libde265; the tests
  # write HEIC through x265) and libwebp. libvips42 brings them too; named here so they stay.
  libheif1 libde265-0 libx265-199 libwebp7
  # colour management: photos' ICC profiles and HEIF colour descriptions are read with lcms2 and
  # libheif, and pages carry an sRGB profile made with lcms2
  liblcms2-dev libheif-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # used by the test suite to check written files with other readers
  libjpeg-turbo-progs poppler-utils libtiff-tools
  # ... and to check that pages say they are sRGB: exiftool, pngcheck and qpdf
  libimage-exiftool-perl pngcheck qpdf
  # the scale-out test runs a job split in three with GNU parallel and merges it with qpdf
  parallel
  # ... and checks the scale-out recipes' Kubernetes manifest
  python3-yaml
  # the tests run the window on a virtual display when there is no real one
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
