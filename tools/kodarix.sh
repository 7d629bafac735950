#!/usr/bin/env bash
# The two set-up commands of the README:
#   tools/kodarix.sh run    build (Release) and start the program on the sample data
#   tools/kodarix.sh test   build and run the whole test suite headless
#                           (KODARIX_WERROR=ON in the environment: warnings fail the build)
# and the one that builds the Debian package:
#   tools/kodarix.sh package  build (Release) and make build/release/kodarix_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(build-essential cmake ninja-build qt6-base-dev qt6-base-dev-tools libjpeg62-turbo-dev
          libgif-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core fonts-liberation
          libgl-dev imagemagick appstream clang-format dpkg-dev lintian libtesseract-dev
          tesseract-ocr-eng qt6-l10n-tools qt6-tools-dev)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
  run)
    install_packages
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKODARIX_TESTS=OFF
    cmake --build build/release -j "$jobs"
    exec build/release/bin/Kodarix
    ;;
  package)
    # dpkg-dev computes the library dependencies (dpkg-shlibdeps).
    install_packages dpkg-dev
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKODARIX_TESTS=OFF
    cmake --build build/release -j "$jobs" --target package
    ls build/release/kodarix_*.deb
    ;;
  test)
    install_packages
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKODARIX_TESTS=ON \
          -DKODARIX_WERROR="${KODARIX_WERROR:-OFF}"
    cmake --build build/test -j "$jobs"
    cd build/test
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs"
    ;;
  *)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
