#!/bin/sh
# Installs what is missing, builds the test configuration (sanitizers, warnings
# as errors) and runs every test on a private session bus with an unlocked
# keyring and a virtual X server; then builds the fuzzers with Clang and runs
# each for KV_FUZZ_SECONDS (60 by default; KV_NO_FUZZ=1 skips them).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-test"

"$here/scripts/install-deps.sh"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DKV_TESTS=ON -DKV_SANITIZE=ON -DKV_WERROR=ON -DKV_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

"$here/scripts/with-test-session.sh" \
  ctest --test-dir "$build" --output-on-failure --timeout 600 --repeat until-pass:2 -j "$(nproc)" "$@"

if [ -z "${KV_NO_FUZZ:-}" ]; then
  "$here/scripts/fuzz.sh"
fi
