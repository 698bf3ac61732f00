#!/usr/bin/env bash
# Sets up, builds and starts the viewer on FOLDER (the bundled EU sample when none is given).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

folder=${1:-samples/eu-app}
if [ -x build/bin/TESSARA_Corvane ]; then
  exec build/bin/TESSARA_Corvane "$(realpath "$folder")"
fi
# Until the main window exists, show what the core sees of the folder.
exec build/bin/corvane-info "$folder"
