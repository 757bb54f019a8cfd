#!/usr/bin/env bash
# The 32-bit Wine that runs the i686 build on this x86_64 machine, whose kernel runs no 32-bit
# code: qemu-i386 (from Debian's backports) registered with binfmt_misc runs Debian's own i386
# Wine inside an i386 Debian chroot. The host's apt sources and packages stay as they are, and
# nothing :i386 is ever installed on the host (wine32:i386 there would break the 64-bit wine).
#
# Usage: tools/wine32.sh setup          make what is missing; a half-made chroot is finished
#        tools/wine32.sh host           only the host's package it needs (debootstrap): setup
#                                      installs nothing on the host after it, so it can run
#                                      beside another install
#        tools/wine32.sh run CMD [ARG...] runs CMD (wine, wineserver, ...) inside the chroot,
#                                      with the caller's environment and the host's /tmp
#        tools/wine32.sh bin DIR        writes wine, wineserver, wineboot, winepath and winecfg
#                                      into DIR, each running the 32-bit one: put DIR first in
#                                      PATH and the 64-bit scripts drive the 32-bit Wine
# QUORVEL_WINE32 (default /var/cache/quorvel/wine32) holds the chroot and qemu; it must not be
# under /tmp, which is bound into the chroot.
set -euo pipefail

home=${QUORVEL_WINE32:-/var/cache/quorvel/wine32}
root="$home/chroot"
qemu="$home/qemu-i386"
# The name the handler registers: ending in -binfmt-P tells Debian's qemu that the kernel kept
# argv[0] (binfmt flag P).
handler="$home/qemu-i386-binfmt-P"
binfmt=/proc/sys/fs/binfmt_misc
self=$(realpath "$0")

log() { echo "wine32: $*"; }

mirror() {
    local m
    m=$(grep -hoE '^URIs: *[^ ]+' /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk '{print $2}' | grep -v security | head -1)
    [ -n "$m" ] || m=$(awk '$1 == "deb" && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list 2>/dev/null)
    echo "${m:-http://deb.debian.org/debian}"
}

sudo_() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

host_packages() {
    local missing=()
    for p in debootstrap; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    log "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    sudo_ apt-get update -qq
    sudo_ apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# qemu-i386 10 from bookworm-backports, fetched with apt settings of its own: Debian 12's own
# qemu (7.2) spends about a minute of CPU in every Wine process.
fetch_qemu() {
    [ -x "$qemu" ] && "$qemu" --version 2>/dev/null | grep -qE 'version ([89]|[1-9][0-9])\.' && return
    log "fetching qemu-i386 from bookworm-backports"
    local apt="$home/apt"
    rm -rf "$apt"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/etc"
    echo "deb $(mirror) bookworm-backports main" >"$apt/etc/sources.list"
    local opts=(-o "Dir::Etc::SourceList=$apt/etc/sources.list" -o "Dir::Etc::SourceParts=-"
                -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
                -o "Dir::State::status=/dev/null" -o "APT::Get::List-Cleanup=0"
                -o "APT::Sandbox::User=root")
    apt-get "${opts[@]}" update -qq
    (cd "$apt" && apt-get "${opts[@]}" download -qq -t bookworm-backports qemu-user >/dev/null)
    local deb
    deb=$(ls "$apt"/qemu-user_*.deb | head -1)
    dpkg-deb --fsys-tarfile "$deb" | tar -x -O ./usr/bin/qemu-i386 >"$qemu.new"
    chmod 755 "$qemu.new"
    mv "$qemu.new" "$qemu"
    ln -sfn qemu-i386 "$handler"
    rm -rf "$apt"
    "$qemu" --version | head -1
}

# The handler is kernel state (gone after a reboot) and flag F pins the file it was made with:
# register it again when it is missing or names another interpreter.
register_binfmt() {
    [ -e "$binfmt/register" ] || sudo_ mount -t binfmt_misc binfmt_misc "$binfmt"
    if [ -e "$binfmt/qemu-i386" ]; then
        grep -q "^interpreter $handler\$" "$binfmt/qemu-i386" && grep -q '^enabled' "$binfmt/qemu-i386" && return
        echo -1 >"$binfmt/qemu-i386"
    fi
    local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf '%s' ":qemu-i386:M::$magic:$mask:$handler:OPF" >"$binfmt/register"
    log "registered $handler for i386 programs"
}

# Runs "$@" inside the chroot, in a mount namespace of its own, so that the mounts end with it.
in_chroot() {
    unshare -m --propagation private /bin/bash -c '
        root=$1; shift
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount --rbind /sys "$root/sys"
        mount --bind /tmp "$root/tmp"
        # The project and its build trees, at the same paths, so that Z: paths agree. The list
        # is one folder a line, or absolute paths split by spaces: there a word that does not
        # begin with / goes on the path before it ("/a/another place" is one folder).
        binds=()
        if [[ $QUORVEL_WINE32_BIND == *$'"'"'\n'"'"'* ]]; then
            mapfile -t binds <<<"$QUORVEL_WINE32_BIND"
        else
            set -f
            for word in $QUORVEL_WINE32_BIND; do
                if [[ $word == /* ]] || [ ${#binds[@]} -eq 0 ]; then binds+=("$word"); else binds[-1]+=" $word"; fi
            done
            set +f
        fi
        for d in "${binds[@]}"; do
            [ -n "$d" ] || continue
            mkdir -p "$root$d"
            mount --bind "$d" "$root$d"
        done
        exec chroot "$root" /usr/bin/env PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
            /bin/sh -c "cd \"\$0\" 2>/dev/null; exec \"\$@\"" "${PWD_OUTSIDE:-/}" "$@"
    ' in_chroot "$root" "$@"
}

make_chroot() {
    if [ ! -f "$root/.debootstrap-done" ]; then
        [ -d "$root" ] && log "a half-made chroot: starting it again" && rm -rf --one-file-system "$root"
        mkdir -p "$root"
        log "debootstrap i386 bookworm (about 2.5 minutes)"
        debootstrap --arch=i386 --variant=minbase bookworm "$root" "$(mirror)" >"$home/debootstrap.log" 2>&1 ||
            { tail -20 "$home/debootstrap.log"; exit 1; }
        touch "$root/.debootstrap-done"
    fi
    if [ ! -f "$root/.wine-done" ]; then
        log "installing Wine in the chroot (about 2.5 minutes)"
        cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
        QUORVEL_WINE32_BIND= in_chroot /bin/sh -c '
            export DEBIAN_FRONTEND=noninteractive
            dpkg --configure -a
            apt-get update -qq &&
            apt-get install -y -qq --no-install-recommends wine wine32 libwine fonts-wine \
                libxrender1 libxrandr2 libxcursor1 libxi6 libxinerama1 libxcomposite1 libxfixes3 \
                libxxf86vm1 libgnutls30 libdbus-1-3 procps >/dev/null &&
            apt-get clean' >"$home/apt.log" 2>&1 || { tail -20 "$home/apt.log"; exit 1; }
        touch "$root/.wine-done"
    fi
}

setup() {
    local start=$SECONDS
    mkdir -p "$home"
    case "$home" in /tmp/*) echo "wine32: QUORVEL_WINE32 must not be under /tmp" >&2; exit 2 ;; esac
    host_packages
    fetch_qemu
    register_binfmt
    make_chroot
    log "ready: $(in_chroot wine --version) under $("$qemu" --version | head -1) ($((SECONDS - start)) s)"
}

case "${1:-}" in
setup) setup ;;
host) host_packages ;;
run)
    shift
    export PWD_OUTSIDE=$PWD QUORVEL_WINE32_BIND=${QUORVEL_WINE32_BIND:-$(dirname "$(dirname "$self")")}
    in_chroot "$@"
    ;;
bin)
    mkdir -p "$2"
    for tool in wine wineserver wineboot winepath winecfg; do
        wrapper=$(printf '#!/bin/sh\nexec "%s" run %s "$@"' "$self" "$tool")
        [ -x "$2/$tool" ] && [ "$(cat "$2/$tool")" = "$wrapper" ] && continue
        # Written beside it and renamed over it: a shell that starts the wrapper meanwhile (the
        # release's check runs beside the 32-bit suite) reads the old one or the new one, whole.
        printf '%s\n' "$wrapper" >"$2/.$tool.$$"
        chmod 755 "$2/.$tool.$$"
        mv -f "$2/.$tool.$$" "$2/$tool"
    done
    ;;
*) sed -n '2,15p' "$0" >&2; exit 2 ;;
esac
