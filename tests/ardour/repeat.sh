#!/usr/bin/env bash
# Runs run-ardour.sh --runs times (default 10) in each format with the same steps and options, a
# new Ardour each run, and counts: runs with a FAIL line, FAIL lines, and X errors of Ardour's
# process when --xerrlog is among the options (run-ardour.sh then logs them per run).
#
#   tests/ardour/repeat.sh [--runs N] [--formats "vst3 vst2"] [--name NAME] [run-ardour.sh options] step...
#
#   tests/ardour/repeat.sh --runs 10 open fullscreen
#   tests/ardour/repeat.sh --runs 10 --name busy-fs --busy --xerrlog /tmp/xerrlog.so open fullscreen
#
# Results: build/ardour/NAME-<format>-<run>/ of each run (NAME default "repeat"), the FAIL lines of
# each failed run, and a summary line per format. Exit status 0 when no run had a FAIL line.
set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
RUNS=10
FORMATS="vst3 vst2"
NAME=repeat
PASS=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) RUNS="$2"; shift 2 ;;
        --formats) FORMATS="$2"; shift 2 ;;
        --name) NAME="$2"; shift 2 ;;
        -h|--help) sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        # run-ardour.sh's options that take a value.
        --vst3|--vst2|--wm|--display|--osc-port|--cpu-seconds|--reloads|--timeout|--plugin-xy|--gdb-commands|--cycles|--tracks|--tries|--rounds|--still|--busy-load|--busy-max|--busy-cpus|--ardour-cpus|--xerrlog)
            PASS+=("$1" "$2"); shift 2 ;;
        --format|--out) echo "repeat.sh: $1 is set per run (see --formats, --name)" >&2; exit 2 ;;
        *) PASS+=("$1"); shift ;;
    esac
done

status=0
summary=()
for format in $FORMATS; do
    failed=0 fails=0 xerrs=0 crashed=0
    for run in $(seq "$RUNS"); do
        out="$REPO/build/ardour/$NAME-$format-$run"
        mkdir -p "$(dirname "$out")"
        echo "== $format, run $run of $RUNS"
        "$HERE/run-ardour.sh" --format "$format" --out "$out" "${PASS[@]}" > "$out.out" 2>&1
        n="$(grep -c '^FAIL' "$out/report.txt" 2>/dev/null)"
        if [ "${n:-0}" -gt 0 ]; then
            failed=$((failed + 1)); fails=$((fails + n))
            grep "^FAIL" "$out/report.txt" | sed "s/^/  $format run $run: /"
        fi
        grep -q -E "^FAIL: .*Ardour (exited|killed)" "$out/report.txt" 2>/dev/null && crashed=$((crashed + 1))
        if [ -f "$out/logs/xerr.log" ]; then
            x="$(grep -c '^XERR' "$out/logs/xerr.log")"
            xerrs=$((xerrs + x))
            [ "$x" -eq 0 ] || echo "  $format run $run: $x X errors ($out/logs/xerr.log)"
        fi
    done
    summary+=("$format: $failed of $RUNS runs with a FAIL line ($fails FAIL lines, $crashed runs where Ardour ended)$(printf '%s' "${PASS[*]}" | grep -q -- --xerrlog && echo "; $xerrs X errors logged")")
    [ $failed -eq 0 ] || status=1
done
printf '%s\n' "${summary[@]}"
exit $status
