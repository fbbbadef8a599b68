#!/bin/sh
# Installs what is missing, builds the application and starts it.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"

"$here/scripts/install-deps.sh"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run it in a desktop session (it keeps its key in the desktop's secret store)." >&2
  echo "To look at it without a desktop, with throw-away data and keyring:" >&2
  echo "  scripts/screenshot.sh shots/app.png" >&2
  exit 1
fi
exec "$build/bundle/launcher" "$@"
