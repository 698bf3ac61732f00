#!/usr/bin/env bash
# Installs every Debian package needed to build, test and run the viewer.
set -euo pipefail

packages=(
  g++ cmake make pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6svg6 libgl-dev
  libpoppler-qt6-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
  liblog4cplus-dev libxml2-dev libxslt1-dev libzip-dev zlib1g-dev
  libxlsxwriter-dev libpcre2-dev libmimalloc-dev
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  xvfb xauth fonts-dejavu-core fonts-noto-cjk fonts-thai-tlwg poppler-utils python3 unzip
  cups-client
  clang libclang-rt-14-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
