#!/bin/sh
# Builds the fuzzers of fuzz/ with Clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build tree of their own (the GCC build is
# untouched), then runs each one for KV_FUZZ_SECONDS (60 by default) from its
# seeds. Fails on the first crash, leak, sanitizer report or uncaught error.
#
#   scripts/fuzz.sh                      build and run every fuzzer
#   KV_FUZZ_SECONDS=600 scripts/fuzz.sh  longer runs
#   scripts/fuzz.sh NAME [FLAGS...]      build, then run one fuzzer with
#                                        libFuzzer flags of your own
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${KV_FUZZ_BUILD:-$here/build-fuzz}"
seconds="${KV_FUZZ_SECONDS:-60}"
jobs="${KV_FUZZ_JOBS:-$(nproc)}"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKV_FUZZ=ON -DKV_TESTS=OFF -DKV_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzzers -j "$jobs"

run() {
  name=$1
  shift
  corpus="$build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  options=""
  if [ -f "$here/fuzz/$name.options" ]; then options=$(cat "$here/fuzz/$name.options"); fi
  seeds=""
  if [ -d "$here/fuzz/corpus/$name" ]; then seeds="$here/fuzz/corpus/$name"; fi
  echo "== $name"
  # shellcheck disable=SC2086
  "$build/fuzz/$name" $options -print_final_stats=1 -artifact_prefix="$build/fuzz/$name-" "$@" "$corpus" $seeds
}

if [ $# -gt 0 ]; then
  name=$1
  shift
  run "$name" "$@"
  exit
fi

for fuzzer in $(sed -n 's/^kv_add_fuzzer(\([a-z0-9_]*\) .*/\1/p' "$here/fuzz/CMakeLists.txt"); do
  run "$fuzzer" -max_total_time="$seconds"
done
