#!/bin/sh
# Installs the Debian packages the build, the application and the tests need.
# Idempotent: asks apt only for what is missing, and refreshes the package
# lists once, only when something is missing. Run as root on Debian 12.
set -eu

PACKAGES="
build-essential
cmake
pkg-config
ca-certificates
nodejs
npm
libgtk-3-dev
libfontconfig-dev
libgtkmm-3.0-dev
libsecret-1-dev
libssl-dev
libargon2-dev
nettle-dev
zlib1g-dev
libsoup-3.0-dev
glib-networking
nlohmann-json3-dev
libzip-dev
libpugixml-dev
libgtest-dev
libgmock-dev
libbenchmark-dev
clang
libclang-rt-14-dev
libxlsxwriter-dev
python3-openpyxl
xvfb
xauth
x11-utils
at-spi2-core
libatspi2.0-dev
dbus
dbus-x11
gnome-keyring
locales
tzdata
imagemagick
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

# node and npm may come from elsewhere than Debian (a preinstalled toolchain);
# any working npm can fetch the pinned, checksummed SQLite source.
if command -v npm >/dev/null 2>&1; then
    missing=$(printf '%s\n' $missing | grep -v -x -e nodejs -e npm | tr '\n' ' ' || true)
fi

if [ -n "$(echo $missing)" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages:$missing" >&2
        echo "Run this script as root to install them." >&2
        exit 1
    fi
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends $missing
fi

# The Russian locale must exist for the application's texts and for the tests.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "The locale ru_RU.UTF-8 is missing; run this script as root." >&2
        exit 1
    fi
    sed -i 's/^# *ru_RU.UTF-8 UTF-8/ru_RU.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen
fi
