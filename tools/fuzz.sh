#!/usr/bin/env bash
# Builds the layout parser's fuzzer natively (clang, libFuzzer, ASan, UBSan), replays the kept
# regression inputs, then fuzzes from the seed layouts for SECONDS.
# Usage: tools/fuzz.sh BUILD_DIR [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "$1")/fuzz"
seconds=${2:-60}
mkdir -p "$out/corpus"
fuzzer="$out/layout_fuzz"
if [ ! -x "$fuzzer" ] || [ platform/Layout.cpp -nt "$fuzzer" ] || [ platform/Layout.h -nt "$fuzzer" ] ||
   [ tests/fuzz/LayoutFuzz.cpp -nt "$fuzzer" ]; then
    clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
        -I. tests/fuzz/LayoutFuzz.cpp platform/Layout.cpp -o "$fuzzer"
fi
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Every input that ever crashed it stays a test case.
if compgen -G "tests/fuzz/regressions/*" >/dev/null; then
    "$fuzzer" -runs=0 tests/fuzz/regressions/* 2>&1 | tail -1
fi
"$fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=512 -max_len=16384 \
    -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus" tests/fuzz/seeds 2>"$out/fuzz.log" || {
    tail -40 "$out/fuzz.log"
    echo "fuzz: a finding; the input is in $out/ (keep it in tests/fuzz/regressions/)"
    exit 1
}
grep -E "DONE|stat::number_of_executed_units|stat::peak_rss_mb" "$out/fuzz.log"
echo "fuzz: no finding in $seconds s"
