#!/bin/sh
# Builds an optimised bundle and measures the time from starting the launcher
# to its window, against a minimal GTK 3 program, on a virtual X server with a
# private keyring. Usage: bench/run_startup_bench.sh [runs]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-bench"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKV_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target launcher app startup_bench minimal_window >/dev/null
exec "$here/scripts/with-test-session.sh" \
  "$build/bench/startup_bench" "${1:-15}" "$build/bundle/launcher" "$build/bench/minimal_window"
