#!/usr/bin/env bash
# Builds a parser's fuzzer natively (clang, libFuzzer, ASan, UBSan), replays the kept regression
# inputs, then fuzzes from the seeds for SECONDS. With SECONDS 0 it only replays: every seed and
# every kept regression once, in seconds (make test); a search for new inputs is make fuzz. With
# SECONDS "build" it only builds the fuzzer when its sources changed (make build).
# Targets: layout (the window layout parser, the default), regfile (the reader of Wine's registry
# files in quorvel-wine), regwrite (its writer of a game's speed), vdf and vdfbin (its readers of
# Steam's text and binary KeyValues), or all (each in turn).
# Usage: tools/fuzz.sh BUILD_DIR [SECONDS] [TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${2:-60}
target=${3:-layout}
if [ "$target" = all ]; then
    for t in layout regfile regwrite vdf vdfbin; do
        [ "$seconds" = build ] || echo "fuzz: $t"
        bash "$0" "$1" "$seconds" "$t"
    done
    exit 0
fi
case "$target" in
layout) dir=tests/fuzz sources=(tests/fuzz/LayoutFuzz.cpp platform/Layout.cpp) deps=(platform/Layout.h) max_len=16384 ;;
regfile) # seeded with real user.reg files, which run to some 30 KB
    dir=linux/tests/fuzz
    sources=(linux/tests/fuzz/RegFileFuzz.cpp linux/registry/RegFile.cpp linux/files/InputFile.cpp linux/files/Text.cpp)
    deps=(linux/registry/RegFile.h linux/files/InputFile.h linux/files/Text.h store/GameTable.h)
    max_len=65536 ;;
regwrite) # the writer of a game's speed, seeded with a user.reg and the games' values in shapes
    # it rewrites (a multi-line value, a value absent among others)
    dir=linux/tests/fuzz
    sources=(linux/tests/fuzz/RegWriteFuzz.cpp linux/registry/RegWrite.cpp linux/registry/RegFile.cpp linux/files/AtomicFile.cpp
        linux/files/InputFile.cpp linux/files/Text.cpp)
    deps=(linux/registry/RegWrite.h linux/registry/RegFile.h linux/files/AtomicFile.h linux/files/InputFile.h linux/files/Text.h
        store/GameTable.h)
    max_len=65536 ;;
vdf) # seeded with libraryfolders.vdf (both forms), an appmanifest, config.vdf and tool manifests
    dir=linux/tests/fuzz
    sources=(linux/tests/fuzz/VdfTextFuzz.cpp linux/files/Vdf.cpp linux/files/Text.cpp)
    deps=(linux/files/Vdf.h linux/files/Text.h) max_len=16384 ;;
vdfbin) # seeded with a shortcuts.vdf of two non-Steam games
    dir=linux/tests/fuzz
    sources=(linux/tests/fuzz/VdfBinaryFuzz.cpp linux/files/Vdf.cpp linux/files/Text.cpp)
    deps=(linux/files/Vdf.h linux/files/Text.h) max_len=16384 ;;
*) echo "fuzz: unknown target $target" >&2; exit 2 ;;
esac
# The byte scans' lanes as the build picks them (linux/CMakeLists.txt).
lanes=linux/files/lanes/$(uname -m)
[ -d "$lanes" ] || lanes=linux/files/lanes/generic
deps+=("$lanes/LaneBits.h" linux/files/ByteScan.h)
out="$(realpath -m "$1")/fuzz-$target"
mkdir -p "$out/corpus"
fuzzer="$out/fuzz"
rebuild=no
[ -x "$fuzzer" ] || rebuild=yes
for f in "${sources[@]}" "${deps[@]}"; do [ "$f" -nt "$fuzzer" ] && rebuild=yes; done
if [ $rebuild = yes ]; then
    echo "fuzz: building the $target fuzzer"
    clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
        -I. -I"$lanes" "${sources[@]}" -o "$fuzzer"
fi
[ "$seconds" != build ] || exit 0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Every input that ever crashed it stays a test case.
if compgen -G "$dir/$target-regressions/*" >/dev/null; then
    "$fuzzer" -runs=0 "$dir/$target"-regressions/* >"$out/regressions.log" 2>&1 || {
        tail -40 "$out/regressions.log"
        echo "fuzz: a kept regression of $target fails again"
        exit 1
    }
fi
if [ "$seconds" = 0 ]; then
    # Each seed once (a directory given with -runs=0 is read and run, input by input).
    "$fuzzer" -runs=0 -timeout=5 -rss_limit_mb=512 -max_len=$max_len "$dir/$target-seeds" >"$out/replay.log" 2>&1 || {
        tail -40 "$out/replay.log"
        echo "fuzz: a seed of $target fails"
        exit 1
    }
    echo "fuzz: $(ls "$dir/$target-seeds" | wc -l) seeds and $(ls "$dir/$target-regressions" 2>/dev/null | wc -l) kept regressions of $target pass"
    exit 0
fi
"$fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=512 -max_len=$max_len \
    -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus" "$dir/$target-seeds" 2>"$out/fuzz.log" || {
    tail -40 "$out/fuzz.log"
    echo "fuzz: a finding; the input is in $out/ (keep it in $dir/$target-regressions/)"
    exit 1
}
grep -E "DONE|stat::number_of_executed_units|stat::peak_rss_mb" "$out/fuzz.log"
echo "fuzz: no finding in $seconds s"
