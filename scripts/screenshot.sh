#!/bin/sh
# Starts the application under Xvfb and saves a screenshot of the screen.
# Usage: scripts/screenshot.sh [output.png] [seconds to wait] [build dir]
set -eu
out=${1:-shots/app.png}
wait=${2:-3}
build=${3:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$(dirname "$out")"
export KV_SHOT_OUT=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
export KV_SHOT_WAIT=$wait
exec xvfb-run -a -s '-screen 0 1280x800x24' sh -c '
  "$0" & pid=$!
  sleep "$KV_SHOT_WAIT"
  import -window root "$KV_SHOT_OUT"
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  echo "Saved $KV_SHOT_OUT"
' "$here/$build/bundle/launcher"
