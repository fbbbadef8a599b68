#!/bin/sh
# Runs a command inside what the tests need from a desktop: a private D-Bus
# session bus with gnome-keyring's Secret Service unlocked (its keyrings in a
# throw-away folder, never the user's) and the accessibility bus it starts on
# demand, and a virtual X server.
set -eu
if [ -z "${KV_IN_TEST_SESSION:-}" ]; then
  export KV_IN_TEST_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi

keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
export XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A password on standard input creates and unlocks the login keyring, so no
# prompt ever asks for one.
printf 'kv-test' | gnome-keyring-daemon --daemonize --unlock --components=secrets >/dev/null
unset XDG_DATA_HOME

# Services the bus starts from now on (the accessibility bus, whose device
# controller synthesises keys) are told which display the tests use.
# xvfb-run sometimes runs the command before its server accepts connections
# (a program started at once was refused, and connected a moment later), so
# the command waits for the display to answer first, for up to 10 s.
exec xvfb-run -a -s '-screen 0 1280x800x24' sh -c '
  tries=200
  until xdpyinfo >/dev/null 2>&1 || [ "$tries" -eq 0 ]; do
    tries=$((tries - 1))
    sleep 0.05
  done
  dbus-update-activation-environment DISPLAY XAUTHORITY >/dev/null 2>&1 || true
  exec "$@"' sh "$@"
