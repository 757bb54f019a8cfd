#!/usr/bin/env bash
# quorvel-wine --list in a made-up home: 2,000 folders under ~/Games (most empty or no prefix, a
# few small prefixes) and one prefix whose user.reg is MB megabytes (200 by default), real-shaped,
# with the two game keys at 60 % of it and near its end. Prints the wall time and peak memory of
# the search beside `grep -c` of the file's keys and `cat` of it (reading the file once), medians
# of RUNS_COMPANION runs (5), against the targets: at most 1.5x grep -c and 64 MB. Then --set on
# that user.reg beside `cp` of it, flushed (coreutils' sync FILE) and renamed over a flushed
# file of the same size, as --set writes its new file and replaces user.reg: at most 1.5x that
# and 64 MB. Then Steam: 2,000 compatibility
# folders with one library and with 500, each library with manifests: the search with 500 within
# 5x of the one with one. Then one line of LONG_MB megabytes (200 by default; 0: none), in the
# games' key (a "Game Speed" string) and in another key: --list and --set on a prefix holding it,
# median of RUNS_LONG runs (1), whose time should go with the line's length and whose memory
# should not. A measurement, not a test: it fails only when the program fails, lists the wrong
# speeds or does not set the speed.
# Usage: tools/bench-companion.sh QUORVEL_WINE [MB]
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "$1")
[ -x "$program" ] || { echo "bench-companion: no program at $1" >&2; exit 2; }
mb=${2:-200}
runs=${RUNS_COMPANION:-5}
long_mb=${LONG_MB:-200}
long_runs=${RUNS_LONG:-1}
[ -x /usr/bin/time ] || tools/deps.sh time >/dev/null

home=$(mktemp -d /tmp/quorvel-bench-home-XXXXXX)
trap 'rm -rf "$home"' EXIT

# A Wine registry file of about $2 MB: keys of vendors' programs with strings, numbers, binary
# values continued over lines, expandable and multi-strings; with $3 = games, the two game keys
# with the speeds $4 and $5.
registry() {
    awk -v root="$1" -v mb="$2" -v games="$3" -v speed1="${4:-0}" -v speed2="${5:-0}" '
    function key(path) { printf "\n[%s] 1797327662\n#time=1dd8c786613b010\n", path }
    function filler(i,    v, p) {
        v = "Vendor" (i % 97); p = "Product" int(i / 97)
        key("Software\\\\" v "\\\\" p "\\\\Settings\\\\Section" i)
        printf "\"DisplayName\"=\"%s %s, r\\x00e9glages de l'"'"'utilisateur %d\"\n", v, p, i
        printf "\"InstallPath\"=\"C:\\\\Program Files\\\\%s\\\\%s\"\n", v, p
        printf "\"Enabled\"=dword:00000001\n\"Count\"=dword:%08x\n", i
        printf "\"WindowPlacement\"=hex:2c,00,00,00,00,00,00,00,01,00,00,00,ff,ff,ff,ff,ff,ff,\\\n"
        printf "  ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,16,00,00,00,2e,00,00,00,36,03,00,00,95,02,00,\\\n"
        printf "  00,%02x,00,00,00\n", i % 256
        printf "\"Recent\"=str(7):\"report-%d.txt\\0notes.txt\\0\\0\"\n", i
        printf "\"Documents\"=str(2):\"%%USERPROFILE%%\\\\Documents\\\\%s\"\n", p
        printf "@=\"\"\n"
        return 560 # bytes, about
    }
    function game(path, speed) {
        key("Software\\\\Microsoft\\\\Microsoft Games\\\\" path)
        printf "\"Game Speed\"=dword:%08x\n\"Player Name\"=\"Player\"\n", speed
    }
    BEGIN {
        printf "WINE REGISTRY Version 2\n;; All keys relative to %s\n\n#arch=win64\n", root
        total = mb * 1048576
        for (i = 0; done < total; i++) {
            if (games && !first && done >= total * 0.6) {
                game("Age of Empires\\\\2.0", speed1)
                first = 1
            }
            done += filler(i)
        }
        if (games) game("Age of Empires II: The Conquerors Expansion\\\\1.0", speed2)
        for (j = 0; j < 50; j++) filler(i++)
    }'
}

# The home: game-0000 to game-1998 and the big prefix, 2,000 folders in all.
start=$EPOCHREALTIME
games=$home/Games
big=$games/age-of-empires-ii
mkdir -p "$big/drive_c/windows"
registry '\\User\\S-1-5-21-0-0-0-1000' "$mb" games 42 57 >"$big/user.reg"
registry '\\Machine' 4 "" >"$big/system.reg"
small_system=$(registry '\\Machine' 0.05 "")
small_user=$(registry '\\User\\S-1-5-21-0-0-0-1000' 0.05 games 50 50)
seed_user=$(<linux/tests/fuzz/regfile-seeds/user-win64.reg)
dirs=() systems=() users=() seeds=() files=()
for i in $(seq -w 0 1998); do
    dir=$games/game-$i
    case $((10#$i % 100)) in
    0) # a small prefix, every other one with the games
        dirs+=("$dir/drive_c/windows") systems+=("$dir")
        if [ $((10#$i % 200)) = 0 ]; then users+=("$dir"); else seeds+=("$dir"); fi ;;
    *1) dirs+=("$dir/drive_c") ;;                      # drive_c alone
    *2) dirs+=("$dir/drive_c") systems+=("$dir") ;;    # no user.reg
    *3) dirs+=("$dir") files+=("$dir/game.exe" "$dir/readme.txt") ;; # a game's own files
    *) dirs+=("$dir") ;;
    esac
done
mkdir -p "${dirs[@]}"
for dir in "${systems[@]}"; do printf '%s\n' "$small_system" >"$dir/system.reg"; done
for dir in "${users[@]}"; do printf '%s\n' "$small_user" >"$dir/user.reg"; done
for dir in "${seeds[@]}"; do printf '%s\n' "$seed_user" >"$dir/user.reg"; done
for file in "${files[@]}"; do : >"$file"; done
setup=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
size=$(stat -c %s "$big/user.reg")

# One run of a command: its wall time in seconds and peak RSS in KB, as "TIME KB" in $result.
measure() {
    local t0 t1
    t0=$EPOCHREALTIME
    if ! /usr/bin/time -o "$home/rss" -f %M "$@" >"$home/out" 2>"$home/err"; then
        echo "bench-companion: $* failed:" >&2
        cat "$home/err" "$home/out" >&2
        exit 1
    fi
    t1=$EPOCHREALTIME
    result=$(awk -v a="$t0" -v b="$t1" -v kb="$(tail -1 "$home/rss")" \
        'BEGIN { printf "%.3f %d\n", b - a, kb }')
}
median() { sort -n | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }'; }

cat "$big/user.reg" >/dev/null # into the page cache, as a second search finds it
floor=() grep_runs=() list=()
for _ in $(seq "$runs"); do
    measure cat "$big/user.reg"
    floor+=("$result")
    measure grep -c '^\[' "$big/user.reg"
    grep_runs+=("$result")
    measure env -u WINEPREFIX -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" "$program" --list
    list+=("$result")
done
if ! grep -q "$big" "$home/out" || ! grep -qw 42 "$home/out" || ! grep -qw 57 "$home/out"; then
    echo "bench-companion: the list lacks the big prefix's speeds (42, 57):" >&2
    cat "$home/out" >&2
    exit 1
fi

# --set on the big prefix, beside cp of its user.reg, and cp with the copy flushed to disk as
# --set flushes its new file (coreutils' sync FILE); each run sets another speed, so each writes.
copy=() copy_sync=() set_runs=()
for i in $(seq "$runs"); do
    measure cp "$big/user.reg" "$home/copy.reg"
    copy+=("$result")
    # The rename replaces a flushed file as large as user.reg, as --set's replaces user.reg:
    # both then free the old file's pages.
    cp "$big/user.reg" "$big/old.reg"
    sync "$big/old.reg"
    measure sh -c 'cp "$1" "$2" && sync "$2" && mv "$2" "$3"' sh "$big/user.reg" \
        "$big/copy.reg" "$big/old.reg"
    copy_sync+=("$result")
    rm -f "$home/copy.reg" "$big/old.reg"
    measure "$program" --set $((100 + i)) "$big"
    set_runs+=("$result")
done
if ! grep -q " -> $((100 + runs))\$" "$home/out"; then
    echo "bench-companion: --set did not set $((100 + runs)):" >&2
    cat "$home/out" "$home/err" >&2
    exit 1
fi

floor_s=$(printf '%s\n' "${floor[@]}" | cut -d' ' -f1 | median)
floor_kb=$(printf '%s\n' "${floor[@]}" | cut -d' ' -f2 | median)
grep_s=$(printf '%s\n' "${grep_runs[@]}" | cut -d' ' -f1 | median)
grep_kb=$(printf '%s\n' "${grep_runs[@]}" | cut -d' ' -f2 | median)
list_s=$(printf '%s\n' "${list[@]}" | cut -d' ' -f1 | median)
list_kb=$(printf '%s\n' "${list[@]}" | cut -d' ' -f2 | median)
echo
printf 'quorvel-wine --list: 2,000 folders under ~/Games, one user.reg of %d bytes (%.0f MiB);\n' \
    "$size" "$(awk -v s="$size" 'BEGIN { print s / 1048576 }')"
printf 'median of %d runs, the file in the page cache (home made in %s s)\n' "$runs" "$setup"
awk -v fs="$floor_s" -v fk="$floor_kb" -v gs="$grep_s" -v gk="$grep_kb" -v ls="$list_s" \
    -v lk="$list_kb" 'BEGIN {
    printf "| %-28s | %9s | %10s | %s\n", "", "wall time", "peak RSS", "target"
    printf "| %-28s | %7.3f s | %7.1f MB |\n", "cat user.reg", fs, fk / 1024
    printf "| %-28s | %7.3f s | %7.1f MB |\n", "grep -c (its keys)", gs, gk / 1024
    printf "| %-28s | %7.3f s | %7.1f MB |\n", "quorvel-wine --list", ls, lk / 1024
    r = gs > 0 ? ls / gs : 0
    printf "| %-28s | %8.2fx | %10s | 1.5x, 64 MB: %s\n", "ratio to grep -c", r, "",
        (r <= 1.5 && lk < 65536 ? "met" : "MISSED")
    printf "| %-28s | %8.2fx |\n", "ratio to cat", (fs > 0 ? ls / fs : 0)
}'
column() { printf '%s\n' "$@" | cut -d' ' -f"$field" | median; }
field=1
cp_s=$(column "${copy[@]}") sync_s=$(column "${copy_sync[@]}") set_s=$(column "${set_runs[@]}")
field=2
cp_kb=$(column "${copy[@]}") sync_kb=$(column "${copy_sync[@]}") set_kb=$(column "${set_runs[@]}")
echo
printf 'quorvel-wine --set on that user.reg (read, checked for damage, written beside, flushed, read\n'
printf 'back, renamed over), median of %d runs\n' "$runs"
awk -v cs="$cp_s" -v ck="$cp_kb" -v ss="$sync_s" -v sk="$sync_kb" -v ts="$set_s" -v tk="$set_kb" 'BEGIN {
    printf "| %-28s | %9s | %10s | %s\n", "", "wall time", "peak RSS", "target"
    printf "| %-28s | %7.3f s | %7.1f MB |\n", "cp user.reg", cs, ck / 1024
    printf "| %-28s | %7.3f s | %7.1f MB |\n", "cp, sync of the copy, mv", ss, sk / 1024
    printf "| %-28s | %7.3f s | %7.1f MB |\n", "quorvel-wine --set", ts, tk / 1024
    r = ss > 0 ? ts / ss : 0
    printf "| %-28s | %8.2fx | %10s | 1.5x, 64 MB: %s\n", "ratio to cp, sync, mv", r, "",
        (r <= 1.5 && tk < 65536 ? "met" : "MISSED")
}'

# Steam: 2,000 compatibility folders in Steam's own library, each game's manifest in one of the
# libraries; once with that library alone, once with 500 more listed in libraryfolders.vdf.
steam_home() { # $1: the home, $2: how many libraries besides Steam's own
    local root=$1/.local/share/Steam n
    mkdir -p "$root/steamapps/compatdata/1000/pfx/drive_c"
    (cd "$root/steamapps/compatdata" && mkdir $(seq 1001 2999))
    # One of them a prefix, so that the list has one to show.
    printf 'WINE REGISTRY Version 2\n\n#arch=win64\n' >"$root/steamapps/compatdata/1000/pfx/system.reg"
    printf 'WINE REGISTRY Version 2\n\n#arch=win64\n' >"$root/steamapps/compatdata/1000/pfx/user.reg"
    {
        printf '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n' "$root"
        for n in $(seq "$2"); do
            printf '\t"%d"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n' "$n" "$1/lib/$n"
            mkdir -p "$1/lib/$n/steamapps"
        done
        printf '}\n'
    } >"$root/steamapps/libraryfolders.vdf"
    for n in $(seq 1000 2999); do
        local lib=$root
        [ "$2" -gt 0 ] && lib=$1/lib/$((n % $2 + 1))
        printf '"AppState"\n{\n\t"appid"\t\t"%d"\n\t"name"\t\t"Game %d"\n}\n' "$n" "$n" \
            >"$lib/steamapps/appmanifest_$n.acf"
    done
}
steam_runs=()
for libraries in 0 500; do
    steam=$home/steam-$libraries
    steam_home "$steam" "$libraries"
    runs_of=()
    for _ in $(seq "$runs"); do
        measure env -u WINEPREFIX -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u STEAM_DIR \
            HOME="$steam" "$program" --list --all
        runs_of+=("$result")
    done
    steam_runs+=("$(printf '%s\n' "${runs_of[@]}" | cut -d' ' -f1 | median)")
    rm -rf "$steam"
done
echo
printf 'quorvel-wine --list --all, Steam with 2,000 compatibility folders, median of %d runs\n' "$runs"
awk -v one="${steam_runs[0]}" -v many="${steam_runs[1]}" 'BEGIN {
    printf "| %-28s | %7.3f s |\n", "one library", one
    printf "| %-28s | %7.3f s |\n", "501 libraries", many
    r = one > 0 ? many / one : 0
    printf "| %-28s | %8.2fx | 5x: %s\n", "ratio", r, (r <= 5 ? "met" : "MISSED")
}'

# One line of $long_mb MB: in the base game's key as its "Game Speed" (a string, which the list
# shows as the read error), or as a string in another key before the games' keys.
[ "$long_mb" -gt 0 ] || exit 0
echo
printf 'a line of %d MiB in a user.reg, median of %d runs\n' "$long_mb" "$long_runs"
printf '| %-28s | %9s | %10s |\n' "" "wall time" "peak RSS"
for where in games other; do
    long_home=$home/long-$where
    prefix=$long_home/Games/long
    mkdir -p "$prefix/drive_c/windows"
    registry '\\Machine' 0.05 "" >"$prefix/system.reg"
    {
        printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n'
        printf '\n#arch=win64\n'
        if [ $where = other ]; then printf '\n[Software\\\\Vendor] 1797327662\n"Notes"="'
        else printf '\n[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0] 1797327662\n"Game Speed"="'
        fi
        head -c $((long_mb * 1048576)) /dev/zero | tr '\0' 7
        printf '"\n'
        [ $where = other ] &&
            printf '\n[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0] 1\n"Game Speed"=dword:0000002a\n'
        printf '\n[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires II: The Conquerors Expansion\\\\1.0] 1\n'
        printf '"Game Speed"=dword:00000039\n'
    } >"$prefix/user.reg"
    cp "$prefix/user.reg" "$long_home/user.reg.orig"
    long_list=() long_set=()
    for i in $(seq "$long_runs"); do
        cp "$long_home/user.reg.orig" "$prefix/user.reg"
        measure env -u WINEPREFIX -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$long_home" \
            "$program" --list
        long_list+=("$result")
        if ! grep -qw 57 "$home/out" ||
            { [ $where = games ] && ! grep -q "Failed to get data for 'Game Speed'" "$home/out"; } ||
            { [ $where = other ] && ! grep -qw 42 "$home/out"; }; then
            echo "bench-companion: the list lacks the long-line prefix's states:" >&2
            cat "$home/out" >&2
            exit 1
        fi
        measure "$program" --set $((100 + i)) "$prefix"
        long_set+=("$result")
        if ! grep -q " -> $((100 + i))\$" "$home/out"; then
            echo "bench-companion: --set did not set $((100 + i)) with a long line:" >&2
            cat "$home/out" "$home/err" >&2
            exit 1
        fi
    done
    rm -f "$long_home/user.reg.orig"
    field=1
    ls_s=$(column "${long_list[@]}") ss_s=$(column "${long_set[@]}")
    field=2
    ls_kb=$(column "${long_list[@]}") ss_kb=$(column "${long_set[@]}")
    label="in the games' key"
    [ $where = other ] && label="in another key"
    awk -v l="$label" -v ls="$ls_s" -v lk="$ls_kb" -v ss="$ss_s" -v sk="$ss_kb" 'BEGIN {
        printf "| %-28s | %7.3f s | %7.1f MB |\n", "--list, " l, ls, lk / 1024
        printf "| %-28s | %7.3f s | %7.1f MB |\n", "--set, " l, ss, sk / 1024
    }'
    rm -rf "$long_home"
done
