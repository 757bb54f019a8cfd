#!/usr/bin/env bash
# make test-soak: the end-to-end programs again and again, to show that they pass every time and
# not only most times: the whole end-to-end program on the bare display, and its desktop cases in
# Wine's desktop with a task bar and under a real window manager (the CTest tests e2e_tests,
# e2e_shell_desktop and e2e_window_manager), ROUNDS times each (default 10), with Wine reporting
# VERSION (default win7). Each round is a test bed of its own, as make test makes it.
# Ends with "N passed, M failed" (rounds x programs) and the time taken; exit status 0 only
# when every run passed. The log of each run is kept in BUILD_DIR/soak/.
# PROGRAMS (CTest names, space-separated) and NAME (of the log folder and the prefix, default
# soak) run other programs the same way: tools/load.sh runs the whole suite so.
# Usage: [ROUNDS=10] [VERSION=win7] [PROGRAMS=...] [NAME=soak] tools/soak.sh BUILD_DIR
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
rounds=${ROUNDS:-10} version=${VERSION:-win7} name=${NAME:-soak}
read -ra programs <<<"${PROGRAMS:-e2e_tests e2e_shell_desktop e2e_window_manager}"
logs=$build/$name
rm -rf "$logs"
mkdir -p "$logs"

pattern="^($(
    IFS='|'
    echo "${programs[*]}"
))\$"
passed=0 failed=0 start=$SECONDS
for round in $(seq "$rounds"); do
    log=$logs/round-$round.log
    t=$SECONDS
    # The test beds inside (the task-bar desktop, the window manager) set the same version.
    QUORVEL_WINDOWS_VERSION=$version tools/winebed.sh --own "$build/$name-prefix" \
        ctest --test-dir "$build" -R "$pattern" --output-on-failure >"$log" 2>&1
    failures=
    for program in "${programs[@]}"; do
        # CTest's line for the test: "1/3 Test #12: e2e_tests ....   Passed   41.20 sec".
        result=$(grep -E "Test +#[0-9]+: $program " "$log" | tail -n 1)
        if [[ $result == *" Passed "* ]]; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            failures+=" $program FAILED"
        fi
    done
    echo "round $round/$rounds ($((SECONDS - t)) s):${failures:- all ${#programs[@]} passed}"
    if grep -qE "Test +#[0-9]+: .*(Failed|Timeout|Not Run|Exception)" "$log" ||
        ! grep -q "tests passed" "$log"; then
        # What failed and why: GoogleTest's failures and Wine's own messages, then the log's end.
        grep -E "^\[  FAILED  \]|Failure|error [0-9]+ \(|^(err|wine|x11drv|winebed)[:a-z]*|^[0-9a-f]{4}:err:" "$log" |
            sort -u | head -n 40 | sed 's/^/    /'
        echo "    (whole log: $log)"
    fi
done
total=$((passed + failed))
echo "$passed passed, $failed failed ($rounds rounds x ${#programs[@]} programs, Wine reporting" \
    "$version) in $(((SECONDS - start) / 60)) min $(((SECONDS - start) % 60)) s"
[ "$failed" -eq 0 ] && [ "$total" -gt 0 ]
