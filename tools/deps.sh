#!/usr/bin/env bash
# Installs the Debian packages that building, testing or running Quorvel needs, and only those
# that are missing. Usage: tools/deps.sh [extra-package ...]
set -euo pipefail

# quorvel-wine is built natively (g++, yaml-cpp, nlohmann-json, SQLite for Lutris' database);
# zenity is the dialog its tests drive without a terminal.
packages=(cmake ninja-build googletest g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64
          g++ libyaml-cpp-dev nlohmann-json3-dev libsqlite3-dev
          wine wine64 fonts-wine xvfb xauth x11-utils openbox xdotool wmctrl zenity clang-14
          libclang-rt-14-dev "$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "deps: everything is installed"
    exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "deps: installing ${missing[*]}"
start=$(date +%s)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "deps: installed ${missing[*]} in $(( $(date +%s) - start )) s"
