#!/usr/bin/env bash
# Takes the README's pictures (docs/screenshot-*.png) from the samples on a
# virtual display: the table of contents, a PDF tab with its top line in a
# 1280 x 800 window, the Sequences tab and the Properties window.
#   scripts/screenshots.sh [OUTPUT-FOLDER]   (default: docs)
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(realpath -m "${1:-docs}")
mkdir -p "$out"
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j"${CORVANE_JOBS:-$(nproc)}" --target treeviews_tests

# A private settings folder, so that no earlier run's state shows.
appdata=$(mktemp -d)
trap 'rm -rf "$appdata"' EXIT

APPDATA="$appdata" HOME="$appdata" XDG_CONFIG_HOME="$appdata" QT_QPA_PLATFORM=xcb \
CORVANE_README_PICTURES="$out" \
  xvfb-run -a -s "-screen 0 1400x900x24" \
  build/bin/treeviews_tests --gtest_filter=Manual.ReadmePictures --gtest_also_run_disabled_tests

for f in toc pdf sequences properties; do
  test -s "$out/screenshot-$f.png" || { echo "screenshots: screenshot-$f.png was not written" >&2; exit 1; }
done
echo "screenshots: pictures written to $out"
