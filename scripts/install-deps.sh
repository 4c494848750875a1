#!/bin/sh
# Installs the Debian 12 packages needed to build, run and test Tavlo Guitar.
# Only missing packages are installed; sudo is used when not running as root.
set -eu

PACKAGES="cmake ninja-build g++ pkg-config ccache \
qt6-base-dev qt6-base-private-dev libqt6opengl6-dev \
nlohmann-json3-dev libfluidsynth-dev libasound2-dev libzip-dev zlib1g-dev libmimalloc-dev \
googletest libgtest-dev libbenchmark-dev \
python3 python3-fonttools lilypond-fonts fonts-dejavu-core fonts-liberation openssl fluidsynth \
xvfb poppler-utils fluid-soundfont-gm timidity"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
    echo "Installing:$missing"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
