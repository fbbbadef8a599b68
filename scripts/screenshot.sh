#!/bin/sh
# Starts the application under a virtual X server, with a private session bus
# and keyring and a throw-away data folder, and saves a screenshot.
# Usage: scripts/screenshot.sh [output.png] [seconds to wait] [launcher]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-shots/app.png}
mkdir -p "$(dirname "$out")"
export KV_SHOT_OUT="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
export KV_SHOT_WAIT="${2:-3}"
export KV_SHOT_LAUNCHER="${3:-$here/build/bundle/launcher}"
exec "$here/scripts/with-test-session.sh" sh -c '
  data=$(mktemp -d)
  XDG_DATA_HOME="$data/data" XDG_CONFIG_HOME="$data/config" "$KV_SHOT_LAUNCHER" & pid=$!
  sleep "$KV_SHOT_WAIT"
  import -window root "$KV_SHOT_OUT"
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  rm -rf "$data"
  echo "Saved $KV_SHOT_OUT"
'
