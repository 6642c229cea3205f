#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a plain
# build in build/ (whose install and Debian package are then checked) and a
# sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer) in
# build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test

jobs=$(nproc)

# Every C and C++ file keeps the house format (.clang-format).
git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 clang-format --dry-run -Werror

# Layers of the library: read/ and formula/ never include the model, the three readers never include
# each other, numfmt/ includes only base/, base/ includes nothing above it.
if grep -rnE '#include "xls/model/' src/xls/read src/xls/formula ||
  grep -rnE '#include "xls/read/(ooxml|odf)/' src/xls/read/biff ||
  grep -rnE '#include "xls/read/(biff|odf)/' src/xls/read/ooxml ||
  grep -rnE '#include "xls/read/(biff|ooxml)/' src/xls/read/odf ||
  grep -rnE '#include "xls/(read|formula|model)/' src/xls/numfmt ||
  grep -rnE '#include "xls/(read|formula|model|numfmt)/' src/xls/base; then
  echo "layer check: the includes above run up a layer" >&2
  exit 1
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOLLMERE_TESTS=ON -DHOLLMERE_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# What `cmake --install` and `cpack -G DEB` make of the plain build.
scripts/check-package.sh build

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHOLLMERE_SANITIZE=ON -DHOLLMERE_TESTS=ON -DHOLLMERE_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
