#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is missing,
# so that a warm run does not touch the network. With --bench, also the programs the
# benchmarks run beside the engine (gretl, scipy).
set -euo pipefail
needed=(cmake ninja-build g++ ccache libgtest-dev libgmock-dev libbenchmark-dev clang libsqlite3-dev sqlite3 libpq-dev libcurl4-openssl-dev openssl postgresql python3 liblapack-dev libpng-dev
    python3-networkx python3-pandas faketime
    pkg-config libcairo2-dev libpango1.0-dev fontconfig fonts-liberation2 fonts-dejavu-core cups-client cups-daemon
    poppler-utils librsvg2-bin ghostscript imagemagick gnuplot-nox
    libjpeg62-turbo-dev zlib1g-dev libtiff-dev libjpeg-turbo-progs giflib-tools libtiff-tools python3-pil
    libemf-dev emf2svg libwmf-bin hp2xx
    libreoffice-writer-nogui libreoffice-calc-nogui python3-html5lib gnumeric
    libxlsxwriter-dev libminizip-dev libexpat1-dev python3-openpyxl
    qt6-base-dev xvfb xauth xdotool xclip trayer x11-common)
if [ "${1:-}" = "--bench" ]; then
    needed+=(gretl python3-scipy)
fi
missing=()
for p in "${needed[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
