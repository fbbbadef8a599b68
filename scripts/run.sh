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
  echo "Run it on a desktop session, or under a virtual X server:" >&2
  echo "  xvfb-run -a -s '-screen 0 1280x800x24' $build/bundle/launcher" >&2
  exit 1
fi
exec "$build/bundle/launcher" "$@"
