#!/usr/bin/env bash
# Runs run-ardour.sh's 'twoinstances' step --runs times (default 5) in each format, a new Ardour
# each run: two tracks with the plug-in, both editors opened, strip 1 switched to the generic
# controls, strip 2's plug-in deleted with its editor open, the generic window closed, strip 1's
# editor opened again; Ardour must survive and the editors still open must take a right-click.
#
#   tests/ardour/two-instances.sh [--runs N] [--formats "vst3 vst2"] [other run-ardour.sh options]
#
# Results: build/ardour/two-<format>-<run>/report.txt of each run, and a summary line per format.
# Exit status 0 when every run of every format passed.
set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
RUNS=5
FORMATS="vst3 vst2"
PASS=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) RUNS="$2"; shift 2 ;;
        --formats) FORMATS="$2"; shift 2 ;;
        -h|--help) sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) PASS+=("$1"); shift ;;
    esac
done

status=0
summary=()
for format in $FORMATS; do
    failed=0
    for run in $(seq "$RUNS"); do
        out="$REPO/build/ardour/two-$format-$run"
        echo "== $format, run $run of $RUNS"
        if ! "$HERE/run-ardour.sh" --format "$format" --out "$out" "${PASS[@]}" twoinstances; then
            failed=$((failed + 1))
            grep "^FAIL" "$out/report.txt" | sed "s/^/  $format run $run: /"
        fi
    done
    summary+=("$format: $failed of $RUNS runs failed")
    [ $failed -eq 0 ] || status=1
done
printf '%s\n' "${summary[@]}"
exit $status
