#!/usr/bin/env bash
# make test-load: every test program of make test but the fuzzers (they wait on nothing),
# ROUNDS times (default 3), while a busy loop keeps every core of the machine busy, as on a
# player's machine doing other work or a shared CI runner. A test that waits for a fixed time
# instead of for a condition, or with a deadline too short for a loaded machine, fails here.
# Each round is a test bed of its own, as make test makes it, with Wine reporting its default
# (win10). Ends with "N passed, M failed" (rounds x programs) and the time taken; the busy
# loops are ended with it. Logs: BUILD_DIR/load/.
# --during runs any command under the same load instead, e.g. tools/load.sh --during make
# test-matrix, and exits with its status.
# Usage: [ROUNDS=3] tools/load.sh BUILD_DIR | tools/load.sh --during COMMAND [ARGS...]
set -uo pipefail

hogs=()
stop_hogs() {
    [ ${#hogs[@]} -eq 0 ] || kill "${hogs[@]}" 2>/dev/null
    wait "${hogs[@]}" 2>/dev/null
}
trap stop_hogs EXIT
for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    hogs+=($!)
done
if [ "${1:-}" = --during ]; then
    shift
    echo "load: ${#hogs[@]} busy loops, one per core, while $* runs"
    "$@"
    exit
fi
echo "load: ${#hogs[@]} busy loops, one per core, until the last round ends"
build=$(realpath "$1")
cd "$(dirname "$0")/.."

# make test's programs (not the long runs), without the fuzzers.
programs=$(ctest --test-dir "$build" -N -LE long | sed -n 's/^ *Test *#[0-9]*: //p' |
    grep -v '_fuzz$' | tr '\n' ' ')
ROUNDS=${ROUNDS:-3} VERSION=win10 PROGRAMS=$programs NAME=load tools/soak.sh "$build"
