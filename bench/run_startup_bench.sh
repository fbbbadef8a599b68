#!/bin/sh
# Builds an optimised bundle and measures the launcher's start-up (window
# mapped, first frame, organization list with its data) against the gtkmm
# anchor and a minimal GTK 3 program, on a virtual X server with a private
# keyring. Usage: bench/run_startup_bench.sh [rounds] [cores]
# The whole session (X server, key store, programs) runs on `cores` (all when
# not given), e.g. "6,7" to keep it off cores other work uses.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-rel"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKV_BENCH=ON -DKV_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target launcher app_library startup_bench startup_anchor minimal_window seed_organizations >/dev/null
# A file just written sits in the page cache otherwise than one read from
# disk, and maps more of itself per page fault: the programs' memory would
# depend on whether they were just built. Their files are dropped from the
# cache (written out first), so the warm-up rounds read them as a user's
# system would.
sync
for file in "$build"/bundle/launcher "$build"/bundle/lib/*.so "$build"/bench/startup_anchor "$build"/bench/minimal_window; do
  dd if="$file" iflag=nocache count=0 status=none
done
pin=""
if [ -n "${2:-}" ]; then pin="taskset -c $2"; fi
exec $pin "$here/scripts/with-test-session.sh" \
  "$build/bench/startup_bench" "${1:-21}" "$build/bundle/launcher" "$build/bench/startup_anchor" \
  "$build/bench/minimal_window" "$build/bench/seed_organizations"
