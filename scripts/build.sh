#!/usr/bin/env bash
# Builds the programs for both targets: build/i686/bin (the deliverables) and
# build/x86_64/bin (what the tests run, with the unit tests and test helpers).
# Usage: build.sh [i686|x86_64]...
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(i686 x86_64)
for arch in "${arches[@]}"; do
  tests=OFF
  [ "$arch" = x86_64 ] && tests=ON
  echo "build: $arch"
  cmake -S "$here" -B "$here/build/$arch" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-$arch.cmake" -DPK_BUILD_TESTS=$tests >/dev/null
  cmake --build "$here/build/$arch" -j"$(nproc)"
done
