#!/usr/bin/env bash
# Tries the built plug-ins in Debian's Ardour 7 the way a producer would, under Xvfb: a session
# with one stereo track (dummy backend, sine input, input monitoring) and the plug-in before the
# fader; the editor opened by a double-click in the mixer strip; full screen in and out; CPU in
# each state; the generic controls; save and reload. Ardour runs with a HOME of its own, so the
# real ~/.vst3, ~/.vst and ~/.config are never touched. Not part of CI (Ardour is a big package).
#
#   tests/ardour/run-ardour.sh [options] [step ...]
#
# Steps, run in the order given within one Ardour process (default: open strip cpu fullscreen
# generic reload; a step that finds Ardour dead starts it again):
#   deps        apt-get install Ardour and the X tools this script uses (needs root)
#   open        start Ardour on the session, roll the transport, double-click the plug-in in the
#               mixer strip and wait for its editor; screenshot
#   fullscreen  click the editor's full-screen button, leave by Escape; enter again, leave by the
#               button; screenshots and an X error check after each change
#   cpu         Ardour's CPU (and Xvfb's) over --cpu-seconds in each state, with the busiest
#               threads: a fresh Ardour before the editor was ever opened, editor shown while
#               rolling, editor hidden (closed, Ardour hides it), transport stopped, plug-in
#               disabled by its LED, editor shown again while stopped
#   strip       measure what the host window shows below the plug-in's view (the VST2 strip)
#   generic     switch the plug-in's window to Ardour's generic controls; watch the plug-in's
#               top-level windows outside Ardour's (a stray "ZEF Murkhollow" view) for 3 s,
#               with screenshots
#   reload      with the editor open, save, quit, and open the saved session --reloads times
#               (each load is a new Ardour process); counts aborts
#   loads       open the session as made (editor closed) --reloads times, a new Ardour each time;
#               counts the loads that fail
#   twoinstances  two tracks with the plug-in (the session then has two): both editors opened,
#               strip 1 switched to the generic controls, strip 2's plug-in deleted with its editor
#               open, the generic window closed, strip 1 opened again; after each change Ardour
#               must live and every editor still open must show its context menu on a right-click
#   reopen      --cycles times: the editor switched to the generic controls, their window
#               closed, the editor opened again by a double-click; Ardour must live
#   inputwait   --tries times, each with the pointer left still afterwards: a right-click on the
#               docked editor's background (its context menu must open), Escape on that menu (it
#               must close), the full-screen button (full screen must come), Escape in full screen
#               (it must go), the button again, the button in full screen (it must go). Each event
#               is counted as handled within 1 s, later (still pointer, up to --still seconds),
#               only after a 1-px pointer move, or never; a summary line per kind, a FAIL line
#               for each event not handled within 1 s
#   focuschurn  another X client (focus-churn.c, built into DIR) gives the keyboard to windows of
#               its own and destroys them, --rounds times in each state: the pointer over the
#               editor, the pointer away, the help overlay on, full screen; Ardour must live
#               through each, and the editor must then open its context menu on a right-click
#   shell       keep everything running and wait (Ctrl+C ends it): for poking by hand with
#               DISPLAY=:N xdotool / import
# Every step after 'open' opens the editor first if it is not open.
#
# Options:
#   --format vst3|vst2   which plug-in to insert (default vst3)
#   --vst3 PATH          the VST3 bundle (default: build/release/.../VST3/ZEF Murkhollow.vst3)
#   --vst2 PATH          the VST2 library (default: build/release/.../VST/ZEF Murkhollow.so)
#   --wm none|openbox    window manager on the Xvfb display (default openbox)
#   --out DIR            work and result folder (default build/ardour/<format>-<wm>); emptied;
#                        held by this run (DIR.lock): a run at the same time needs another
#   --display N          X display number (default: the first free from 93, taken safely when
#                        several runs start at once)
#   --osc-port N         Ardour's OSC port (default 3819 + display number, or the next free one)
#   --cpu-seconds N      length of each CPU window (default 10)
#   --reloads N          how many times 'reload' and 'loads' open the session (default 3)
#   --timeout N          seconds to wait for Ardour to load a session (default 60)
#   --plugin-xy X,Y      where to double-click the plug-in in the mixer (default: found by colour)
#   --dodge-deadlock     keep the plug-in inactive while Ardour creates its view (set inactive in
#                        the session file before each load except reload's, disabled by its LED
#                        before a double-click) and enable it once the editor is shown: gets past
#                        the view-creation deadlock so that the other steps can be tried on a
#                        build that still has it (a VST3 made again later can still deadlock)
#   --tracks N           tracks in the session, each with the plug-in (default 1; 2 with twoinstances)
#   --gdb                run Ardour under gdb (batch); on a crash the log ends with every
#                        thread's backtrace (the exit status is then gdb's; the signal is in the log);
#                        an X error that reaches a handler printing it (GDK's, which then exits)
#                        logs the backtrace of the thread that got it ("X error reported")
#   --xsync              with --gdb: every Xlib connection of Ardour's process (GDK's, the VST2
#                        editor thread's, the plug-in's) synchronous, so that an X error is
#                        reported inside the call that made the failing request
#   --gdb-commands FILE  with --gdb: gdb commands of one's own, read before Ardour starts (breakpoints
#                        that log and continue, say)
#   --cycles N           how many times 'reopen' goes round (default 4)
#   --tries N            how many times 'inputwait' goes round (default 10)
#   --rounds N           how many rounds 'focuschurn' makes in each state (default 20000)
#   --still N            seconds 'inputwait' waits with the pointer still before moving it 1 px
#                        (default 4)
#   --busy               a busy machine: Ardour on two CPUs (--ardour-cpus, default 0,1) and
#                        --busy-load spinning processes per other CPU, started before the first
#                        step and ended on exit (and by themselves after --busy-max seconds)
#   --busy-load N        spinning processes per loaded CPU (default 2)
#   --busy-cpus LIST     the CPUs to load (default: all but Ardour's; e.g. 0-7 loads Ardour's too)
#   --busy-max N         the spinners' own time limit in seconds (default 3600)
#   --ardour-cpus LIST   run Ardour (and all it starts) on these CPUs only (taskset -c LIST)
#   --xerrlog SO         load /work/shared/xerrors' logger (built as its README says) into
#                        Ardour: every X error of Ardour's process goes to DIR/logs/xerr.log, none
#                        ends Ardour; the report counts them
#
# Results: DIR/report.txt (one line per finding, also printed), DIR/shots/*.png, DIR/logs/*.log
# (Ardour's stdout+stderr of each process). Exit status 0 when every step ran, 1 when a step
# found Ardour dead or could not be carried out.
set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
ARTEFACTS="$REPO/build/release/ZefMurkhollow_artefacts/Release"

FORMAT=vst3
VST3_SRC="$ARTEFACTS/VST3/ZEF Murkhollow.vst3"
VST2_SRC="$ARTEFACTS/VST/ZEF Murkhollow.so"
WM=openbox
OUT=""
DISPLAY_NUM=""
OSC_PORT=""
CPU_SECONDS=10
RELOADS=3
LOAD_TIMEOUT=60
PLUGIN_XY=""
DODGE=0
GDB=0
XSYNC=0
GDB_COMMANDS=""
CYCLES=4
TRIES=10
ROUNDS=20000
STILL=4
BUSY=0
BUSY_LOAD=2
BUSY_MAX=3600
BUSY_CPUS=""
ARDOUR_CPUS=""
XERRLOG_SO=""
TRACKS=""
STEPS=()

die() { echo "run-ardour: $*" >&2; exit 2; }

while [ $# -gt 0 ]; do
    case "$1" in
        --format) FORMAT="$2"; shift 2 ;;
        --vst3) VST3_SRC="$2"; shift 2 ;;
        --vst2) VST2_SRC="$2"; shift 2 ;;
        --wm) WM="$2"; shift 2 ;;
        --out) OUT="$2"; shift 2 ;;
        --display) DISPLAY_NUM="$2"; shift 2 ;;
        --osc-port) OSC_PORT="$2"; shift 2 ;;
        --cpu-seconds) CPU_SECONDS="$2"; shift 2 ;;
        --reloads) RELOADS="$2"; shift 2 ;;
        --timeout) LOAD_TIMEOUT="$2"; shift 2 ;;
        --plugin-xy) PLUGIN_XY="$2"; shift 2 ;;
        --dodge-deadlock) DODGE=1; shift ;;
        --gdb) GDB=1; shift ;;
        --xsync) XSYNC=1; GDB=1; shift ;;
        --gdb-commands) GDB_COMMANDS="$2"; GDB=1; shift 2 ;;
        --cycles) CYCLES="$2"; shift 2 ;;
        --tries) TRIES="$2"; shift 2 ;;
        --still) STILL="$2"; shift 2 ;;
        --rounds) ROUNDS="$2"; shift 2 ;;
        --busy) BUSY=1; shift ;;
        --busy-load) BUSY_LOAD="$2"; shift 2 ;;
        --busy-max) BUSY_MAX="$2"; shift 2 ;;
        --busy-cpus) BUSY_CPUS="$2"; shift 2 ;;
        --ardour-cpus) ARDOUR_CPUS="$2"; shift 2 ;;
        --xerrlog) XERRLOG_SO="$2"; shift 2 ;;
        --tracks) TRACKS="$2"; shift 2 ;;
        -h|--help) sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        -*) die "unknown option $1 (see --help)" ;;
        *) STEPS+=("$1"); shift ;;
    esac
done
[ ${#STEPS[@]} -gt 0 ] || STEPS=(open strip cpu fullscreen generic reload)
# 'twoinstances' needs a second track; the other steps use the first.
if [ -z "$TRACKS" ]; then
    TRACKS=1
    for s in "${STEPS[@]}"; do [ "$s" = twoinstances ] && TRACKS=2; done
fi
case "$FORMAT" in vst3|vst2) ;; *) die "--format must be vst3 or vst2" ;; esac
case "$WM" in none|openbox) ;; *) die "--wm must be none or openbox" ;; esac
[ $BUSY -eq 0 ] || [ -n "$ARDOUR_CPUS" ] || ARDOUR_CPUS=0,1
[ -z "$ARDOUR_CPUS" ] || taskset -c "$ARDOUR_CPUS" true 2>/dev/null || die "--ardour-cpus $ARDOUR_CPUS: not CPUs of this machine"
[ -z "$BUSY_CPUS" ] || taskset -c "$BUSY_CPUS" true 2>/dev/null || die "--busy-cpus $BUSY_CPUS: not CPUs of this machine"
if [ -n "$XERRLOG_SO" ]; then
    [ -f "$XERRLOG_SO" ] || die "no X error logger at $XERRLOG_SO (build it as /work/shared/xerrors/README.md says)"
    XERRLOG_SO="$(cd "$(dirname "$XERRLOG_SO")" && pwd)/$(basename "$XERRLOG_SO")"
fi

#==================================================================================================
# deps: the only step that needs root and the package registry.
install_deps()
{
    local pkgs=(ardour xvfb xauth xdotool x11-utils imagemagick openbox liblo-tools python3 libgl1-mesa-dri)
    local missing=()
    for p in "${pkgs[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}
if [ "${STEPS[0]}" = deps ]; then
    install_deps || exit 1
    STEPS=("${STEPS[@]:1}")
    [ ${#STEPS[@]} -gt 0 ] || exit 0
fi
for tool in ardour ardour7-lua Xvfb xdotool xwininfo import convert oscsend; do
    command -v "$tool" >/dev/null || die "$tool missing: run '$0 deps' first"
done
[ "$WM" = none ] || command -v openbox >/dev/null || die "openbox missing: run '$0 deps' or use --wm none"
PY=/usr/bin/python3
[ -x "$PY" ] || PY="$(command -v python3)"

#==================================================================================================
# Work folder, results.
[ -n "$OUT" ] || OUT="$REPO/build/ardour/$FORMAT-$WM"
case "$OUT" in /|"$HOME"|"$REPO") die "refusing to use $OUT as the work folder" ;; esac
# Two runs in one folder would empty each other's: the second one stops here. The lock is held
# (fd 9) until this script exits.
mkdir -p "$(dirname "$OUT")" || die "cannot create $(dirname "$OUT")"
exec 9> "${OUT%/}.lock" || die "cannot create ${OUT%/}.lock"
flock -n 9 || die "another run uses $OUT (pass --out DIR)"
rm -rf "$OUT"
mkdir -p "$OUT/shots" "$OUT/logs" || die "cannot create $OUT"
OUT="$(cd "$OUT" && pwd)"
AHOME="$OUT/home"
SESSION_DIR="$OUT/session"
SESSION_NAME="murkhollow"
REPORT="$OUT/report.txt"
: > "$REPORT"
FAILED=0

note() { echo "$*" | tee -a "$REPORT"; }
fail() { FAILED=1; note "FAIL: $*"; }

#==================================================================================================
# Processes this script starts, ended on any exit.
XVFB_PID=""
WM_PID=""
ARDOUR_PID=""
ARDOUR_LOG=""
RUN_NO=0

stop_ardour()
{
    [ -n "$ARDOUR_PID" ] || return 0
    if kill -0 "$ARDOUR_PID" 2>/dev/null; then
        kill -TERM -- "-$ARDOUR_PID" 2>/dev/null
        local i
        for i in $(seq 50); do kill -0 "$ARDOUR_PID" 2>/dev/null || break; sleep 0.1; done
        kill -KILL -- "-$ARDOUR_PID" 2>/dev/null
    fi
    wait "$ARDOUR_PID" 2>/dev/null
    ARDOUR_PID=""
}

BUSY_PIDS=()

cleanup()
{
    stop_busy
    stop_ardour
    [ -z "$WM_PID" ] || { kill "$WM_PID" 2>/dev/null; wait "$WM_PID" 2>/dev/null; }
    [ -z "$XVFB_PID" ] || { kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; }
}
trap cleanup EXIT

# --busy: the load of a busy CI machine or a build beside Ardour. Each spinner is 'timeout' over a
# shell loop, pinned to one CPU that Ardour does not use; 'timeout' passes our TERM on to its loop
# and ends it by itself should this script be killed without a chance to clean up.
cpu_list() # LIST (taskset syntax: 0,2-5) -> one number a line
{
    echo "$1" | tr ',' '\n' | awk -F- 'NF == 1 { print $1 } NF == 2 { for (i = $1; i <= $2; i++) print i }'
}

start_busy()
{
    local mine others c i
    mine="$(cpu_list "$ARDOUR_CPUS")"
    # The CPUs this script may use, less Ardour's, unless told.
    if [ -n "$BUSY_CPUS" ]; then
        others="$(cpu_list "$BUSY_CPUS")"
    else
        others="$(cpu_list "$(taskset -pc $$ | sed 's/.*: //')" | grep -vxF "$mine")"
    fi
    [ -n "$others" ] || { note "busy: no CPU left beside Ardour's ($ARDOUR_CPUS): no load started"; return 0; }
    for c in $others; do
        for i in $(seq "$BUSY_LOAD"); do
            taskset -c "$c" timeout "$BUSY_MAX" sh -c 'while :; do :; done' 9>&- &
            BUSY_PIDS+=($!)
        done
    done
    note "busy: Ardour on CPUs $ARDOUR_CPUS; ${#BUSY_PIDS[@]} spinners on CPUs $(echo $others | tr ' ' ','), at most $BUSY_MAX s"
}

stop_busy()
{
    [ ${#BUSY_PIDS[@]} -gt 0 ] || return 0
    kill "${BUSY_PIDS[@]}" 2>/dev/null
    wait "${BUSY_PIDS[@]}" 2>/dev/null
    BUSY_PIDS=()
}

load_average() { cut -d' ' -f1-3 /proc/loadavg; }
trap 'exit 130' INT TERM

#==================================================================================================
# Ardour's own HOME: config that skips the first-run wizard and autostarts the dummy backend with a
# sine input, OSC on for transport and save, the plug-in in ~/.vst3 or ~/.vst of that HOME only.
setup_home()
{
    mkdir -p "$AHOME/.config/ardour7" "$AHOME/.vst3" "$AHOME/.vst" "$AHOME/.cache"
    : > "$AHOME/.config/ardour7/.a7"
    cat > "$AHOME/.config/ardour7/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="discover-plugins-on-start" value="0"/>
    <Option name="plugin-path-vst3" value="$AHOME/.vst3"/>
    <Option name="plugin-path-lxvst" value="$AHOME/.vst"/>
    <Option name="plugin-path-vst" value="$AHOME/.vst-windows"/>
    <Option name="conceal-vst2-if-vst3-exists" value="0"/>
    <Option name="use-plugin-own-gui" value="1"/>
    <Option name="periodic-safety-backups" value="0"/>
    <Option name="osc-port" value="$OSC_PORT"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Sine Wave" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
  <ControlProtocols>
    <Protocol name="Open Sound Control (OSC)" active="1"/>
  </ControlProtocols>
</Ardour>
EOF
    if [ "$FORMAT" = vst3 ]; then
        [ -d "$VST3_SRC" ] || die "no VST3 bundle at $VST3_SRC (build it, or pass --vst3)"
        cp -a "$VST3_SRC" "$AHOME/.vst3/" || die "cannot copy $VST3_SRC"
        PLUGIN_FILE="$AHOME/.vst3/$(basename "$VST3_SRC")"
        PLUGIN_TYPE=VST3
        SCANNER=/usr/lib/ardour7/ardour-vst3-scanner
    else
        [ -f "$VST2_SRC" ] || die "no VST2 library at $VST2_SRC (build it, or pass --vst2)"
        cp -a "$VST2_SRC" "$AHOME/.vst/" || die "cannot copy $VST2_SRC"
        PLUGIN_FILE="$AHOME/.vst/$(basename "$VST2_SRC")"
        PLUGIN_TYPE=LXVST
        SCANNER=/usr/lib/ardour7/ardour-vst-scanner
    fi
}

# Environment of every Ardour process: the private HOME and nothing of the caller's XDG folders.
aenv()
{
    env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_RUNTIME_DIR \
        -u VST_PATH -u VST3_PATH -u LXVST_PATH \
        HOME="$AHOME" DISPLAY=":$DISPLAY_NUM" LD_LIBRARY_PATH=/usr/lib/ardour7 "$@"
}

# Index the plug-in the way Ardour's scan does (the same out-of-process scanner), then build the
# session headless with ardour7-lua.
make_session()
{
    local log="$OUT/logs/scan.log"
    aenv "$SCANNER" -f -v "$PLUGIN_FILE" > "$log" 2>&1
    local rc=$?
    [ $rc -eq 0 ] || { tail -n 20 "$log"; die "the plug-in scanner failed ($rc); see $log"; }
    log="$OUT/logs/make-session.log"
    aenv MH_SESSION_DIR="$SESSION_DIR" MH_SESSION_NAME="$SESSION_NAME" MH_PLUGIN_NAME="ZEF Murkhollow" \
        MH_PLUGIN_TYPE="$PLUGIN_TYPE" MH_INACTIVE="$DODGE" MH_TRACKS="$TRACKS" timeout 120 ardour7-lua "$HERE/make-session.lua" > "$log" 2>&1
    grep -q "^MH: session created" "$log" || { grep -E "^MH:|Error|error" "$log" | tail -n 20; die "session not created; see $log"; }
}

#==================================================================================================
# X display and window manager.
start_x()
{
    # Runs started at the same moment may pick the same free number: the server that wins the
    # display's lock file is the one whose pid the file holds; the loser exits, and the next
    # number is tried. A number given by --display is used as is.
    local fixed=0 tries=0 i
    [ -z "$DISPLAY_NUM" ] && DISPLAY_NUM=93 || fixed=1
    while :; do
        if [ $fixed -eq 0 ]; then
            while [ -e "/tmp/.X11-unix/X$DISPLAY_NUM" ] || [ -e "/tmp/.X$DISPLAY_NUM-lock" ]; do
                DISPLAY_NUM=$((DISPLAY_NUM + 1))
            done
        fi
        Xvfb ":$DISPLAY_NUM" -screen 0 1920x1080x24 -nolisten tcp +extension GLX 9>&- > "$OUT/logs/xvfb.log" 2>&1 &
        XVFB_PID=$!
        local ours=0
        for i in $(seq 100); do
            if ! kill -0 "$XVFB_PID" 2>/dev/null; then wait "$XVFB_PID" 2>/dev/null; break; fi
            if [ "$( { tr -dc 0-9 < "/tmp/.X$DISPLAY_NUM-lock"; } 2>/dev/null)" = "$XVFB_PID" ] \
                && DISPLAY=":$DISPLAY_NUM" xdpyinfo >/dev/null 2>&1; then
                ours=1; break
            fi
            sleep 0.1
        done
        [ $ours -eq 1 ] && break
        if kill -0 "$XVFB_PID" 2>/dev/null; then kill "$XVFB_PID"; wait "$XVFB_PID" 2>/dev/null; fi
        XVFB_PID=""
        [ $fixed -eq 0 ] && [ $((++tries)) -lt 20 ] || die "Xvfb :$DISPLAY_NUM did not start; see $OUT/logs/xvfb.log"
        DISPLAY_NUM=$((DISPLAY_NUM + 1))
    done
    export DISPLAY=":$DISPLAY_NUM"
    if [ "$WM" = openbox ]; then
        openbox --sm-disable 9>&- > "$OUT/logs/openbox.log" 2>&1 &
        WM_PID=$!
        for i in $(seq 50); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
            sleep 0.1
        done
    fi
}

#==================================================================================================
# Small X helpers.
shot() # name -> writes shots/<n>-name.png of the whole screen
{
    SHOT_NO=$((${SHOT_NO:-0} + 1))
    local f
    f="$OUT/shots/$(printf %02d "$SHOT_NO")-$1.png"
    import -window root "$f" 2>/dev/null && echo "  screenshot $f"
}

# The first viewable window whose name matches the regular expression, or nothing.
find_window()
{
    local w
    for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
        echo "$w"; return 0
    done
    return 1
}

wait_window() # regex timeout
{
    local deadline=$((SECONDS + $2)) w
    while [ $SECONDS -lt $deadline ]; do
        w="$(find_window "$1")" && { echo "$w"; return 0; }
        ardour_alive || return 1
        sleep 0.2
    done
    return 1
}

wait_gone() # window timeout: until the window is unmapped or destroyed
{
    local deadline=$((SECONDS + $2))
    while [ $SECONDS -lt $deadline ]; do
        xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable" || return 0
        sleep 0.2
    done
    return 1
}

geometry() # window -> "X Y W H" in root coordinates
{
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
        /^  Width:/{w=$NF} /^  Height:/{h=$NF} END{print x, y, w, h}'
}

# Viewable windows of the plug-in's X client that are not inside one of Ardour's windows: its
# full-screen window, or a stray view at the screen's corner. "id width height x y name" each.
plugin_toplevels()
{
    [ -n "$VIEW_CLIENT" ] && [ -n "$MAIN_WIN" ] || return 0
    "$PY" "$HERE/xtree.py" outside "$VIEW_CLIENT" "$MAIN_WIN" 2>/dev/null | while read -r id rest; do
        xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && echo "$id $rest"
    done
}

osc() { oscsend localhost "$OSC_PORT" "$@" 2>/dev/null; }

#==================================================================================================
# Ardour process.
ardour_alive() { [ -n "$ARDOUR_PID" ] && kill -0 "$ARDOUR_PID" 2>/dev/null; }

# Reports how the last Ardour process ended or what went wrong in it so far: abort, X error.
ardour_verdict() # label
{
    local label="$1" status=running
    if [ -n "$ARDOUR_PID" ] && ! kill -0 "$ARDOUR_PID" 2>/dev/null; then
        wait "$ARDOUR_PID" 2>/dev/null; local rc=$?
        status="exited $rc"
        [ $rc -gt 128 ] && status="killed by signal $((rc - 128))"
        ARDOUR_PID=""
    fi
    local why
    why="$(grep -h -o -E "received signal SIG[A-Z]+|X error reported|Assertion.*|EDEADLK.*|X Window System error|BadWindow|BadMatch|BadDrawable|Segmentation|terminate called|Aborted|X_[A-Za-z]+Window" "$ARDOUR_LOG" 2>/dev/null | sort -u | head -n 5 | tr '\n' ' ')"
    if [ "$status" = running ]; then
        [ -z "$why" ] && note "$label: Ardour running" || fail "$label: Ardour running but its log has: $why"
    else
        fail "$label: Ardour $status${why:+: $why} (log $ARDOUR_LOG)"
    fi
}

start_ardour() # label [as-saved]
{
    # With --dodge-deadlock every load finds the plug-in inactive, unless the caller wants the
    # session as saved (reload). Edited in the file: the strip's LED only bypasses a VST3 (Ardour
    # then uses the plug-in's own bypass parameter), it does not deactivate it.
    if [ $DODGE -eq 1 ] && [ "${2:-}" != as-saved ]; then
        sed -i -E 's/(<Processor id="[0-9]+" name="ZEF Murkhollow" active=)"1"/\1"0"/' "$SESSION_DIR/$SESSION_NAME.ardour"
    fi
    RUN_NO=$((RUN_NO + 1))
    ARDOUR_LOG="$OUT/logs/ardour-$RUN_NO-$1.log"
    # setsid: Ardour and whatever it spawns (scanners) form one process group, ended together.
    local cmd=(ardour -n -a "$SESSION_DIR/$SESSION_NAME.ardour")
    if [ $GDB -eq 1 ]; then
        # The wrapper's environment, then the binary under gdb.
        # XGetErrorText is called by a handler that prints an X error (GDK's, before it exits the
        # process); Xlib's _Xdebug makes every connection opened afterwards synchronous.
        local gcmd="$OUT/logs/gdb-$RUN_NO.cmd"
        {
            echo "set pagination off"
            echo "set breakpoint pending on"
            echo "handle SIGPIPE nostop noprint"
            echo "break XGetErrorText"
            echo "commands"
            echo "  silent"
            echo "  printf \"X error reported: the thread that got it:\\n\""
            echo "  info thread"
            echo "  bt 40"
            echo "  continue"
            echo "end"
            [ -z "$GDB_COMMANDS" ] || cat "$GDB_COMMANDS"
            if [ $XSYNC -eq 1 ]; then
                echo "tbreak main"
                echo "run"
                echo "set var *(int *) &_Xdebug = 1"
                echo "continue"
            else
                echo "run"
            fi
            echo "thread apply all bt 30"
        } > "$gcmd"
        cmd=(env GTK_PATH=/etc/ardour7:/usr/lib/ardour7 LD_LIBRARY_PATH=/usr/lib/ardour7
             ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH=/usr/lib/ardour7
             ARDOUR_SELF=ardour UBUNTU_MENUPROXY=
             gdb -q -batch -x "$gcmd" --args "$(ls /usr/lib/ardour7/ardour-[0-9]* | head -n 1)"
             -n -a "$SESSION_DIR/$SESSION_NAME.ardour")
    fi
    local pre=()
    [ -z "$ARDOUR_CPUS" ] || pre+=(taskset -c "$ARDOUR_CPUS")
    [ -z "$XERRLOG_SO" ] || pre+=(env LD_PRELOAD="$XERRLOG_SO" XERRLOG="$OUT/logs/xerr.log")
    (cd "$OUT" && exec setsid env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME \
        -u XDG_RUNTIME_DIR -u VST_PATH -u VST3_PATH -u LXVST_PATH HOME="$AHOME" DISPLAY=":$DISPLAY_NUM" \
        "${pre[@]}" "${cmd[@]}") 9>&- > "$ARDOUR_LOG" 2>&1 &
    ARDOUR_PID=$!
    local w
    if ! w="$(wait_window "^$SESSION_NAME - Ardour" "$LOAD_TIMEOUT")"; then
        shot "$1-no-main-window"
        ardour_verdict "$1: loading the session"
        ardour_alive && fail "$1: no main window after ${LOAD_TIMEOUT}s"
        return 1
    fi
    MAIN_WIN="$w"
    # OSC listens once the surface is up; the transport may be asked a few times.
    sleep 1
    return 0
}

quit_ardour() # label: save, quit cleanly, report
{
    ardour_alive || return 0
    osc /save_state
    osc /access_action s "Common/Quit"
    local i
    for i in $(seq 150); do ardour_alive || break; sleep 0.1; done
    if ardour_alive; then
        # A "save changes?" dialog or a hang: take a picture, then end it.
        shot "$1-quit-blocked"
        note "$1: Ardour did not quit within 15 s; ending it"
        stop_ardour
        return 1
    fi
    wait "$ARDOUR_PID" 2>/dev/null; local rc=$?
    ARDOUR_PID=""
    [ $rc -eq 0 ] && note "$1: Ardour quit cleanly" || fail "$1: Ardour exited $rc on quit (log $ARDOUR_LOG)"
}

#==================================================================================================
# The plug-in in the mixer strip and its window.
PLUGIN_WIN=""
VIEW_WIN=""
VIEW_CLIENT="" # a window id of the plug-in's own X connection, kept after its view is gone

show_mixer()
{
    osc /access_action s "Common/show-mixer"
    sleep 1
}

# The plug-in's entry sits in the processor box of a strip (the first unless told), coloured as a
# pre-fader plug-in (dark red). Found by colour so that a different font or theme size still works:
# the first row with long runs of that colour, its runs counted from the left, one per strip.
plugin_entry_xy() # [strip number, default 1]
{
    local strip="${1:-1}"
    if [ -n "$PLUGIN_XY" ] && [ "$strip" = 1 ]; then echo "${PLUGIN_XY/,/ }"; return 0; fi
    # The pointer is parked first: left on strip 1's entry after a double-click, its tooltip can
    # cover the entry beside it. A loaded machine may also show the mixer before every strip has
    # drawn its entries: look again for a while before giving up.
    xdotool mousemove 10 10
    local attempt
    for attempt in 1 2 3 4 5 6 7 8 9 10; do
        find_plugin_entry "$strip" && return 0
        sleep 1
    done
    return 1
}

find_plugin_entry() # strip number
{
    local strip="$1" x0 y0 tmp
    read -r x0 y0 _ _ <<< "$(geometry "$MAIN_WIN")"
    tmp="$OUT/logs/mixer.png"
    import -window "$MAIN_WIN" "$tmp" 2>/dev/null || return 1
    # The strips: columns 270..870 of the window; rows below the name buttons (above them sit the
    # strips' colour bars, in colours of any hue).
    convert "$tmp" -crop 600x360+270+160 +repage txt:- 2>/dev/null | awk -v x0="$x0" -v y0="$y0" -v want="$strip" '
        NR > 1 {
            split($1, p, /[,:]/); c = $2; gsub(/[()]/, "", c); split(c, v, ",")
            r = v[1] + 0; g = v[2] + 0; b = v[3] + 0
            if (r > 85 && g < 100 && r - g > 40 && r - b > 40) red[p[2], p[1]] = 1
        }
        END {
            for (y = 0; y < 360; y++) {
                n = 0; run = 0
                for (x = 0; x <= 600; x++) {
                    if ((y, x) in red) { if (run == 0) start = x; run++; continue }
                    if (run > 40 && ++n == want) { print x0 + 270 + start + 30, y0 + 160 + y + 6; exit 0 }
                    run = 0
                }
            }
            exit 1
        }'
}

# Enables (1) or disables (0) the plug-in by its LED in the mixer strip, as a user would (OSC's
# /strip/plugin/activate has no effect in Ardour 7.3 here). Enabling activates; disabling
# deactivates a VST2 but only sets a VST3's bypass parameter (it keeps processing).
# The LED is the round lamp at the left end of the plug-in's entry (about 24 px left of the
# point plugin_entry_xy gives, at 100 %), green in both states: bright (61,204,76) when the
# plug-in is on, dark (27,89,33) when off; around it the entry's dark red and the lamp's black
# ring. It is found by that colour in the entry's row left of that point (the Fader's LED, one
# entry lower, stays out of the box): "x y lit" with x,y its centre and lit 1 or 0. Ardour draws
# the LED from the processor's state, so a changed colour is the changed state.
find_led() # entry-x entry-y
{
    local bx=$(($1 - 50)) by=$(($2 - 6))
    import -window root -crop "56x16+$bx+$by" +repage -depth 8 txt:- 2>/dev/null | awk -v bx="$bx" -v by="$by" '
        NR > 1 {
            split($1, p, /[,:]/); c = $2; gsub(/[()]/, "", c); split(c, v, ",")
            r = v[1] + 0; g = v[2] + 0; b = v[3] + 0
            if (g > 60 && g > 2.2 * r && g > 2 * b) { n++; sx += p[1]; sy += p[2]; if (g > gmax) gmax = g }
        }
        END {
            if (n < 6) exit 1
            printf "%d %d %d\n", bx + int(sx / n + 0.5), by + int(sy / n + 0.5), (gmax > 150) ? 1 : 0
        }'
}

set_plugin_active() # 0|1 label
{
    show_mixer
    local xy x y lx ly lit i
    xy="$(plugin_entry_xy)" || { fail "$2: plug-in entry not found (activation)"; return 1; }
    read -r x y <<< "$xy"
    read -r lx ly lit <<< "$(find_led "$x" "$y")"
    if [ -z "$lit" ]; then
        shot "$2-no-led"
        fail "$2: the plug-in's LED was not found by its colour left of its entry at $x,$y"
        return 1
    fi
    [ "$lit" = "$1" ] && return 0
    xdotool mousemove "$lx" "$ly" click 1 mousemove 10 10
    # The new colour once Ardour has redrawn the strip: the processor's state has changed.
    for i in $(seq 30); do
        sleep 0.1
        read -r _ _ lit <<< "$(find_led "$x" "$y")"
        [ "$lit" = "$1" ] && { note "$2: the plug-in switched $( [ "$1" = 1 ] && echo on || echo off) by its LED at $lx,$ly"; return 0; }
    done
    shot "$2-led-unchanged"
    fail "$2: could not $( [ "$1" = 1 ] && echo activate || echo deactivate) the plug-in by its LED at $lx,$ly (still ${lit:-not found})"
    return 1
}

open_editor() # label
{
    [ -n "$PLUGIN_WIN" ] && xwininfo -id "$PLUGIN_WIN" 2>/dev/null | grep -q IsViewable && return 0
    ardour_alive || { fail "$1: Ardour is not running"; return 1; }
    show_mixer
    local xy
    xy="$(plugin_entry_xy)" || { shot "$1-no-plugin-entry"; fail "$1: plug-in entry not found in the mixer strip (use --plugin-xy)"; return 1; }
    echo "  double-click at $xy"
    [ $DODGE -eq 0 ] || set_plugin_active 0 "$1"
    # shellcheck disable=SC2086
    xdotool mousemove $xy click --repeat 2 --delay 60 1
    local w
    if ! w="$(wait_window "^Audio 1: ZEF Murkhollow" 20)"; then
        sleep 1
        shot "$1-no-editor"
        ardour_verdict "$1: double-click on the plug-in"
        ardour_alive && fail "$1: no plug-in window within 20 s"
        return 1
    fi
    PLUGIN_WIN="$w"
    # Off the mixer strip, so that the strip stays clickable.
    xdotool windowmove --sync "$w" 1150 300 2>/dev/null
    VIEW_WIN="$(view_window "$w")"
    [ -z "$VIEW_WIN" ] || VIEW_CLIENT="$VIEW_WIN"
    if [ $DODGE -eq 1 ]; then sleep 1; set_plugin_active 1 "$1"; fi
    # Let the first frames arrive before judging.
    sleep 2
    return 0
}

# The plug-in's own X window inside Ardour's plug-in window (see xtree.py).
view_window() { "$PY" "$HERE/xtree.py" view "$1" 2>/dev/null; }

close_editor() # label: the way a user closes it (window close button); Ardour hides the window
{
    [ -n "$PLUGIN_WIN" ] || return 0
    "$PY" "$HERE/xclose.py" "$PLUGIN_WIN"
    wait_gone "$PLUGIN_WIN" 10 || fail "$1: the plug-in window is still shown 10 s after closing it"
}

#==================================================================================================
# CPU: utime + stime of a process from /proc/<pid>/stat, over a window, in cores.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }
# Ardour's own process: under --gdb the inferior, a child of gdb.
ardour_process() { if [ $GDB -eq 1 ]; then pgrep -P "$ARDOUR_PID" | head -n 1; else echo "$ARDOUR_PID"; fi; }
measure_cpu() # label
{
    ardour_alive || { fail "cpu $1: Ardour is not running"; return 1; }
    local hz a0 a1 x0 x1
    hz="$(getconf CLK_TCK)"
    local pid
    pid="$(ardour_process)"
    a0="$(cpu_ticks "$pid")"; x0="$(cpu_ticks "$XVFB_PID")"
    local t0
    t0="$(thread_ticks "$pid")"
    sleep "$CPU_SECONDS"
    ardour_alive || { ardour_verdict "cpu $1"; return 1; }
    a1="$(cpu_ticks "$pid")"; x1="$(cpu_ticks "$XVFB_PID")"
    note "$(awk -v l="$1" -v a="$((a1 - a0))" -v x="$((x1 - x0))" -v hz="$hz" -v s="$CPU_SECONDS" \
        'BEGIN { printf "cpu %-36s Ardour %.2f cores, Xvfb %.2f cores (over %d s)\n", l, a / hz / s, x / hz / s, s }')"
    # The busiest threads, by name: which part of Ardour or of the plug-in spends it.
    note "    busiest threads (numbered ones summed as name-*): $(busiest_threads "$t0" "$(thread_ticks "$pid")" "$hz")"
}

# "tid ticks name" for every thread of a process.
thread_ticks()
{
    local f
    for f in /proc/"$1"/task/*/stat; do
        sed -E 's/^([0-9]+) \((.*)\) . (.*)$/\1 \3 \2/' "$f" 2>/dev/null |
            awk '{ t = $12 + $13; n = ""; for (i = 51; i <= NF; i++) n = n (n == "" ? "" : " ") $i; print $1, t, n }'
    done
}

busiest_threads() # before after hz
{
    awk -v s="$CPU_SECONDS" -v hz="$3" '
        FNR == NR { b[$1] = $2; next }
        { d = $2 - (($1 in b) ? b[$1] : 0); n = ""; for (i = 3; i <= NF; i++) n = n (n == "" ? "" : " ") $i
          sub(/-[0-9]+$/, "-*", n); sum[n] += d }
        END { for (n in sum) if (sum[n] > 0) printf "%.2f %s\n", sum[n] / hz / s, n }' \
        <(echo "$1") <(echo "$2") | sort -rn | head -n 5 | awk '{ c = $1; $1 = ""; printf "%s%s %s", (NR > 1 ? ", " : ""), substr($0, 2), c }'
}

#==================================================================================================
# Steps.
# Ardour running on the session with the transport rolling and the plug-in's editor shown.
ensure_editor() # label
{
    if ! ardour_alive; then
        PLUGIN_WIN=""; VIEW_WIN=""
        start_ardour "$1" || return 1
        osc /transport_play
        shot "$1-session-loaded"
    fi
    open_editor "$1"
}

step_open()
{
    ensure_editor open || return 1
    local w h
    read -r _ _ w h <<< "$(geometry "$PLUGIN_WIN")"
    note "open: plug-in window $PLUGIN_WIN ${w}x${h}; the plug-in's view ${VIEW_WIN:-not found} $( [ -n "$VIEW_WIN" ] && geometry "$VIEW_WIN")"
    shot "editor-open"
    ardour_verdict "open"
}

fullscreen_click()
{
    # The full-screen button sits left of the help button: 91 px left of the view's right edge and
    # 14 px down at 100 % (the view's toolbar scales with the UI scale).
    local x y w h
    read -r x y w h <<< "$(geometry "$VIEW_WIN")"
    xdotool mousemove $((x + w - 91)) $((y + 14)) click 1
}

# The plug-in's full-screen window: one of its top-level windows covering the screen.
fullscreen_window() { plugin_toplevels | awk '$2 >= 1920 && $3 >= 1080 { print $1; exit }'; }

wait_fullscreen() # 1 = until shown, 0 = until gone; within 10 s
{
    local deadline=$((SECONDS + 10)) w
    while [ $SECONDS -lt $deadline ]; do
        ardour_alive || return 1
        w="$(fullscreen_window)"
        if [ "$1" = 1 ] && [ -n "$w" ]; then echo "$w"; return 0; fi
        if [ "$1" = 0 ] && [ -z "$w" ]; then return 0; fi
        sleep 0.2
    done
    return 1
}

step_fullscreen()
{
    ensure_editor fullscreen || return 1
    [ -n "$VIEW_WIN" ] || { fail "fullscreen: the plug-in's view window was not found"; return 1; }
    local how fw
    for how in escape button; do
        # A click that does nothing is retried (twice), and said so.
        local clicks=0
        fw=""
        while [ -z "$fw" ] && [ $clicks -lt 3 ]; do
            fullscreen_click
            clicks=$((clicks + 1))
            fw="$(wait_fullscreen 1)"
        done
        if [ -z "$fw" ]; then
            shot "fullscreen-not-entered"
            ardour_alive && fail "fullscreen: no full-screen window after $clicks clicks, 10 s each" \
                || ardour_verdict "fullscreen: entering"
            return 1
        fi
        [ $clicks -eq 1 ] || note "fullscreen: the button needed $clicks clicks (10 s apart) to enter full screen"
        sleep 1
        note "fullscreen: entered ($fw $(geometry "$fw"))"
        shot "fullscreen-in-then-$how"
        # The pointer over the full-screen view, as a user's would be.
        xdotool mousemove 960 540
        sleep 0.3
        if [ $how = escape ]; then
            xdotool key Escape
        else
            # Same button, same place in the full-screen view's toolbar.
            xdotool mousemove $((1920 - 91)) 14 click 1
        fi
        if ! wait_fullscreen 0; then
            sleep 1
            shot "fullscreen-out-by-$how"
            ardour_alive && fail "fullscreen: still full screen 10 s after leaving by $how" \
                || ardour_verdict "fullscreen: leaving by $how"
            return 1
        fi
        sleep 2
        shot "fullscreen-out-by-$how"
        ardour_verdict "fullscreen: in, then out by $how"
        ardour_alive || return 1
        VIEW_WIN="$(view_window "$PLUGIN_WIN")"
        [ -n "$VIEW_WIN" ] || { fail "fullscreen: the view is not back in Ardour's window after leaving by $how"; return 1; }
    done
}

step_cpu()
{
    # A fresh Ardour first, for its cost before the plug-in's editor was ever opened.
    ardour_alive && quit_ardour "cpu: restart for a baseline" >/dev/null
    PLUGIN_WIN=""; VIEW_WIN=""
    start_ardour cpu || return 1
    osc /transport_play
    sleep 2
    measure_cpu "editor never opened, rolling" || return 1
    ensure_editor cpu || return 1
    osc /transport_play
    measure_cpu "editor shown, rolling" || return 1
    close_editor cpu
    measure_cpu "editor hidden, rolling" || return 1
    osc /transport_stop
    measure_cpu "editor hidden, stopped" || return 1
    set_plugin_active 0 cpu || return 1
    measure_cpu "editor hidden, stopped, LED off" || return 1
    set_plugin_active 1 cpu || return 1
    open_editor cpu || return 1
    measure_cpu "editor shown, stopped" || return 1
    osc /transport_play
    ardour_verdict "cpu"
}

step_strip()
{
    ensure_editor strip || return 1
    [ -n "$VIEW_WIN" ] || { fail "strip: the plug-in's view window was not found"; return 1; }
    measure_strip "just after opening"
    sleep 8
    measure_strip "10 s after opening"
    shot "strip"
}

measure_strip() # when
{
    local px py pw ph vx vy vw vh
    read -r px py pw ph <<< "$(geometry "$PLUGIN_WIN")"
    read -r vx vy vw vh <<< "$(geometry "$VIEW_WIN")"
    note "strip, $1: host window ${pw}x${ph}+${px}+${py}; plug-in view ${vw}x${vh}+${vx}+${vy}; below the view: $((py + ph - vy - vh)) px; right of it: $((px + pw - vx - vw)) px"
    # Whose window is taller than the view: with VST2, Ardour's socket (GDK's connection) holds a
    # window of Ardour's VST2 connection, which holds the plug-in's view.
    note "strip, $1: windows inside the host window, outermost first (id size client): $("$PY" "$HERE/xtree.py" chain "$PLUGIN_WIN" | tr '\n' ';' | sed 's/;$//; s/;/; /g')"
    # Rows at the bottom of the host window that are one flat colour across the whole width: what
    # the user sees as a strip under the editor's controls.
    local flat
    flat="$(import -window root -crop "${pw}x24+${px}+$((py + ph - 24))" +repage txt:- 2>/dev/null | awk '
        NR > 1 { split($1, p, /[,:]/); y = p[2] + 0; if (!(y in c)) c[y] = $3; else if ($3 != c[y]) mixed[y] = 1 }
        END { n = 0; for (y = 23; y >= 0; y--) { if ((y in mixed) || c[y] != c[23]) break; n++ } print n, c[23] }')"
    note "strip, $1: rows of one flat colour at the bottom of the plug-in window (count, colour): $flat"
    # Crop the bottom of the host window for a look.
    local f="$OUT/shots/strip-bottom-${1// /-}.png"
    import -window root -crop "${pw}x40+${px}+$((py + ph - 40))" +repage "$f" 2>/dev/null && echo "  screenshot $f"
}

step_generic()
{
    ensure_editor generic || return 1
    show_mixer
    local xy
    xy="$(plugin_entry_xy)" || { fail "generic: plug-in entry not found"; return 1; }
    # Right-click the entry: the processor menu; its "Edit with generic controls..." item.
    # shellcheck disable=SC2086
    xdotool mousemove $xy click 3
    sleep 1
    shot "generic-menu"
    local item
    # shellcheck disable=SC2086
    item="$(generic_menu_item_xy $xy)" || { fail "generic: the processor menu did not open"; xdotool key Escape; return 1; }
    # shellcheck disable=SC2086
    xdotool mousemove $item
    sleep 0.3
    xdotool click 1
    local t0=$SECONDS strays="" s
    local n=0
    while [ $((SECONDS - t0)) -lt 3 ]; do
        s="$(plugin_toplevels)"
        [ -n "$s" ] && strays="$strays$s"$'\n'
        n=$((n + 1))
        [ $((n % 4)) -eq 1 ] && shot "generic-after-switch"
        sleep 0.25
    done
    strays="$(echo "$strays" | sort -u | sed '/^$/d')"
    if [ -n "$strays" ]; then
        fail "generic: the plug-in showed a top-level window outside Ardour's (id w h x y name): $(echo "$strays" | tr '\n' ';')"
    else
        note "generic: no top-level window of the plug-in during 3 s after the switch"
    fi
    PLUGIN_WIN="$(find_window "^Audio 1: ZEF Murkhollow")" || PLUGIN_WIN=""
    shot "generic-controls"
    ardour_verdict "generic"
    # Back to the plug-in's own editor for the steps after this one: close the generic window and
    # double-click again (Ardour keeps the custom mode per processor after a double-click).
    [ -z "$PLUGIN_WIN" ] || close_editor generic
    PLUGIN_WIN=""
}

# "Edit with generic controls..." in Ardour 7.3's processor menu: the third item (Presets, Edit...,
# Edit with generic controls...), 46 px below the menu's top at 100 %. The menu is the popup that
# opened at the pointer (Presets opens a submenu beside it).
generic_menu_item_xy() # click-x click-y
{
    local m x y w h best="" bestd=99999 d
    for m in $(xdotool search --onlyvisible --name "" 2>/dev/null); do
        xprop -id "$m" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "POPUP_MENU" || continue
        read -r x y w h <<< "$(geometry "$m")"
        d=$(( (x - $1) * (x - $1) + (y - $2) * (y - $2) ))
        [ $d -lt $bestd ] && { bestd=$d; best="$((x + 60)) $((y + ${GENERIC_ITEM_DY:-46}))"; }
    done
    [ -n "$best" ] && echo "$best"
}

step_reload()
{
    ensure_editor reload || return 1
    shot "reload-before-save"
    quit_ardour "reload: save with the editor open and quit"
    grep -q 'name="ZEF Murkhollow"' "$SESSION_DIR/$SESSION_NAME.ardour" || fail "reload: the saved session has no plug-in"
    local i aborts=0
    for i in $(seq "$RELOADS"); do
        PLUGIN_WIN=""; VIEW_WIN=""
        if start_ardour "reload$i" as-saved; then
            # The session reopens the plug-in window it was saved with; wait for it, then for a few
            # seconds of running engine.
            local w
            w="$(wait_window "^Audio 1: ZEF Murkhollow" 20)" && PLUGIN_WIN="$w"
            sleep 3
            shot "reload$i"
            if ardour_alive; then
                note "reload $i: loaded$( [ -n "$PLUGIN_WIN" ] && echo ", the plug-in window reopened" || echo ", no plug-in window")"
                quit_ardour "reload $i"
            else
                aborts=$((aborts + 1)); ardour_verdict "reload $i"
            fi
        else
            aborts=$((aborts + 1))
        fi
    done
    note "reload: $aborts of $RELOADS loads failed"
    [ $aborts -eq 0 ] || FAILED=1
    PLUGIN_WIN=""
}

# Opens the session as it is (the plug-in's editor closed) --reloads times, a new Ardour each time.
step_loads()
{
    ardour_alive && quit_ardour "loads: quit the running Ardour" >/dev/null
    local i failed=0
    for i in $(seq "$RELOADS"); do
        PLUGIN_WIN=""; VIEW_WIN=""
        if start_ardour "load$i"; then
            osc /transport_play
            sleep 5
            if ardour_alive; then note "load $i: loaded and ran 5 s"; quit_ardour "load $i" >/dev/null
            else failed=$((failed + 1)); ardour_verdict "load $i"; fi
        else
            failed=$((failed + 1))
        fi
    done
    note "loads: $failed of $RELOADS loads failed"
    [ $failed -eq 0 ] || FAILED=1
}

# Two instances, one per track (needs --tracks 2, the default for this step), the sequence that
# used to end Ardour: both editors opened by double-clicks; strip 1 switched to the generic
# controls (Ardour destroys its view); the plug-in of strip 2 deleted with its editor open; the
# generic window closed; strip 1 double-clicked again. Between the steps the editors still open
# must take a right-click (their context menu opens) and Ardour must be alive.
STRIP_WIN=""
open_strip_editor() # strip x y label: double-click the strip's entry; the window in STRIP_WIN
{
    local xy w
    STRIP_WIN=""
    xy="$(plugin_entry_xy "$1")" || { shot "$4-no-entry-$1"; fail "$4: plug-in entry of strip $1 not found"; return 1; }
    # shellcheck disable=SC2086
    xdotool mousemove $xy click --repeat 2 --delay 60 1
    if ! w="$(wait_window "^Audio $1: ZEF Murkhollow" 20)"; then
        sleep 1
        shot "$4-no-editor-$1"
        ardour_verdict "$4: double-click on the plug-in of strip $1"
        ardour_alive && fail "$4: no plug-in window for strip $1 within 20 s"
        return 1
    fi
    # Apart from each other and off the strips, so that the strips stay clickable.
    xdotool windowmove --sync "$w" "$2" "$3" 2>/dev/null
    STRIP_WIN="$w"
}

# Viewable windows of X client CLIENT (any resource id of it) that are not inside a window of
# Ardour's (the client of MAIN_WIN) or of CLIENT: its top-level windows. Ids only, sorted.
client_toplevels() # client
{
    "$PY" "$HERE/xtree.py" outside "$1" "$MAIN_WIN" 2>/dev/null | while read -r id _; do
        xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && echo "$id"
    done | sort
}

# 0 when the plug-in's view inside host window WIN opens its context menu on a right-click on the
# editor's background (between the A/B buttons and the right-hand toolbar buttons): it takes mouse
# input and paints. The menu is a top-level window of the view's own X client that was not shown
# before the click: a menu or dialog already open, the other instance's windows (a VST3's share
# the client) and Ardour's windows do not count. A menu that Escape does not close is a FAIL of
# its own (then closed by a click on the mixer's empty area).
editor_answers() # win label
{
    local view client x y w h before after menu="" still="" i
    view="$(view_window "$1")"
    [ -n "$view" ] || { note "$2: no view in window $1"; return 1; }
    # The deepest window filling the host window is Ardour's own when the plug-in made none.
    client="$("$PY" "$HERE/xtree.py" client "$view")"
    if [ -z "$client" ] || [ "$client" = "$("$PY" "$HERE/xtree.py" client "$1")" ] \
        || [ "$client" = "$("$PY" "$HERE/xtree.py" client "$MAIN_WIN")" ]; then
        note "$2: no view of the plug-in's own X client in window $1 (found $view)"
        return 1
    fi
    VIEW_CLIENT="$view"
    # The editors overlap: this one in front first.
    xdotool windowraise "$1" 2>/dev/null
    sleep 0.3
    before="$(client_toplevels "$view")"
    read -r x y w h <<< "$(geometry "$view")"
    xdotool mousemove $((x + w / 2 + 60)) $((y + 51)) click 3
    for i in $(seq 50); do
        after="$(client_toplevels "$view")"
        menu="$(comm -13 <(echo "$before") <(echo "$after") | sed '/^$/d')"
        [ -n "$menu" ] && break
        sleep 0.1
    done
    shot "$2"
    if [ -z "$menu" ]; then
        [ -z "$before" ] || note "$2: top-level windows of the plug-in already shown before the click: $(echo "$before" | tr '\n' ' ')"
        return 1
    fi
    note "$2: the context menu opened ($(echo "$menu" | tr '\n' ' '| sed 's/ $//'))"
    xdotool key Escape
    for i in $(seq 20); do
        still="$(comm -12 <(echo "$menu") <(client_toplevels "$view") | sed '/^$/d')"
        [ -z "$still" ] && return 0
        sleep 0.1
    done
    shot "$2-menu-after-escape"
    fail "$2: the context menu ($(echo "$still" | tr '\n' ' ' | sed 's/ $//')) still open 2 s after Escape"
    read -r x y _ _ <<< "$(geometry "$MAIN_WIN")"
    xdotool mousemove $((x + 700)) $((y + 450)) click 1
    return 0
}

step_twoinstances()
{
    [ "$TRACKS" -ge 2 ] || { fail "twoinstances: needs --tracks 2"; return 1; }
    if ! ardour_alive; then
        PLUGIN_WIN=""; VIEW_WIN=""
        start_ardour twoinstances || return 1
    fi
    osc /transport_play
    show_mixer
    local w1 w2 xy1 xy2 item
    open_strip_editor 1 1180 0 twoinstances || return 1
    w1="$STRIP_WIN"
    open_strip_editor 2 1180 470 twoinstances || return 1
    w2="$STRIP_WIN"
    sleep 2
    editor_answers "$w1" "two-editors-1-answers" || fail "twoinstances: editor 1 takes no right-click with both open"
    editor_answers "$w2" "two-editors-2-answers" || fail "twoinstances: editor 2 takes no right-click with both open"
    ardour_verdict "twoinstances: both editors open"
    ardour_alive || return 1

    # Strip 1 to the generic controls: Ardour destroys instance 1's view.
    show_mixer
    xy1="$(plugin_entry_xy 1)" || { fail "twoinstances: plug-in entry of strip 1 not found"; return 1; }
    # shellcheck disable=SC2086
    xdotool mousemove $xy1 click 3
    sleep 1
    # shellcheck disable=SC2086
    item="$(generic_menu_item_xy $xy1)" || { shot "twoinstances-no-menu"; fail "twoinstances: the processor menu did not open"; xdotool key Escape; return 1; }
    # shellcheck disable=SC2086
    xdotool mousemove $item
    sleep 0.3
    xdotool click 1
    # Ardour replaces the plug-in's window by a new one holding the generic controls.
    wait_gone "$w1" 10 || fail "twoinstances: strip 1's plug-in window still shown 10 s after the switch"
    sleep 1
    shot "two-generic-1"
    ardour_verdict "twoinstances: strip 1 switched to the generic controls"
    ardour_alive || return 1
    editor_answers "$w2" "two-editor-2-after-generic-1" \
        && note "twoinstances: editor 2 still takes a right-click after instance 1's view was destroyed" \
        || fail "twoinstances: editor 2 takes no right-click after instance 1's view was destroyed"

    # Delete the plug-in of strip 2, its editor open: select its entry, then the Delete key.
    show_mixer
    xy2="$(plugin_entry_xy 2)" || { fail "twoinstances: plug-in entry of strip 2 not found"; return 1; }
    # shellcheck disable=SC2086
    xdotool mousemove $xy2 click 1
    sleep 0.5
    xdotool key Delete
    wait_gone "$w2" 10 || fail "twoinstances: strip 2's plug-in window still shown 10 s after deleting the plug-in"
    sleep 1
    shot "two-deleted-2"
    ardour_verdict "twoinstances: the plug-in of strip 2 deleted"
    ardour_alive || return 1

    # Close the generic window, then double-click strip 1 again.
    local g
    g="$(find_window "^Audio 1: ZEF Murkhollow")" && { "$PY" "$HERE/xclose.py" "$g"; wait_gone "$g" 10; }
    sleep 1
    open_strip_editor 1 1180 0 twoinstances || return 1
    w1="$STRIP_WIN"
    sleep 3
    shot "two-reopened-1"
    ardour_verdict "twoinstances: strip 1's editor opened again"
    ardour_alive || return 1
    editor_answers "$w1" "two-editor-1-reopened" \
        && note "twoinstances: the reopened editor 1 takes a right-click" \
        || fail "twoinstances: the reopened editor 1 takes no right-click"
    ardour_verdict "twoinstances: end"
    PLUGIN_WIN="$w1"
}

# The sequence that once ended a VST2 Ardour (BadWindow on a ConfigureWindow, then SIGSEGV):
# generic controls, their window closed, the editor opened again by a double-click; --cycles
# times in one Ardour.
step_reopen()
{
    local i
    for i in $(seq "$CYCLES"); do
        echo "  reopen cycle $i of $CYCLES"
        step_generic || return 1
        ardour_alive || return 1
        ensure_editor "reopen $i" || return 1
        ardour_verdict "reopen $i: the editor opened again after the generic controls"
        ardour_alive || return 1
    done
    note "reopen: $CYCLES cycles"
}

# inputwait: does the editor handle a click or a key while the pointer stays still, or only once
# it moves? With the machine busy, X events have been seen to wait in the plug-in's Xlib queue
# until the next event (a pointer move) woke its event loop. xevent.py sends each event (after
# the pointer has rested 0.5 s at its place), watches the window tree from its own connection and
# says how it was handled: "within" 1 s, "later" (pointer still, within --still s), "moved" (only
# after a 1-px move of the pointer, within 3 s of it) or "never".
IW_KINDS=(menu menu-escape button fs-escape fs-button)
declare -A IW_TEXT=([menu]="docked: right-click, the context menu" [menu-escape]="docked: Escape on the context menu"
    [button]="docked: the full-screen button" [fs-escape]="full screen: Escape to leave"
    [fs-button]="full screen: the button to leave")
declare -A IW_COUNT=()
HOW=""
IW_FOUND=""

iw_event() # try kind action condition...: runs xevent.py, counts and reports; HOW, IW_FOUND
{
    local try="$1" kind="$2" out ms
    shift 2
    out="$("$PY" "$HERE/xevent.py" "$@" --still "$STILL")"
    read -r HOW ms IW_FOUND <<< "$out"
    case "$HOW" in within|later|moved|never) ;; *) HOW=""; fail "inputwait try $try: xevent.py failed ($*)"; return 1 ;; esac
    IW_COUNT[$kind,$HOW]=$((${IW_COUNT[$kind,$HOW]:-0} + 1))
    case "$HOW" in
        within) echo "  try $try, ${IW_TEXT[$kind]}: within 1 s ($ms ms)" ;;
        later) fail "inputwait try $try, ${IW_TEXT[$kind]}: handled after $ms ms, the pointer still" ;;
        moved) shot "inputwait-$try-$kind-moved"
               fail "inputwait try $try, ${IW_TEXT[$kind]}: handled only after a 1-px pointer move (nothing in $STILL s still; $ms ms after the move)" ;;
        never) shot "inputwait-$try-$kind-never"
           fail "inputwait try $try, ${IW_TEXT[$kind]}: not handled ($STILL s with the pointer still, then 3 s after a 1-px move)" ;;
    esac
}

step_inputwait()
{
    ensure_editor inputwait || return 1
    [ -n "$VIEW_WIN" ] || { fail "inputwait: the plug-in's view window was not found"; return 1; }
    note "inputwait: $TRIES tries, $STILL s with the pointer still, load average $(load_average)"
    local try x y w h how menu
    local button_fs=$((1920 - 91)),14
    for try in $(seq "$TRIES"); do
        ardour_alive || { ardour_verdict "inputwait try $try"; return 1; }
        # Docked: a right-click on the editor's background opens its context menu, Escape closes it.
        xdotool windowraise "$PLUGIN_WIN" 2>/dev/null
        read -r x y w h <<< "$(geometry "$VIEW_WIN")"
        iw_event "$try" menu "click:3@$((x + w / 2 + 60)),$((y + 51))" new "$VIEW_WIN" "$MAIN_WIN" || return 1
        if [ "$HOW" != never ]; then
            menu="$(echo "$IW_FOUND" | tr ' ' ',')"
            sleep 0.5
            iw_event "$try" menu-escape "key:Escape@$((x + w / 2 + 60)),$((y + 51))" gone "$menu" || return 1
            if [ "$HOW" = never ]; then
                read -r x y _ _ <<< "$(geometry "$MAIN_WIN")"
                xdotool mousemove $((x + 700)) $((y + 450)) click 1
                sleep 1
                "$PY" "$HERE/xevent.py" "key:Escape@$((x + 700)),$((y + 450))" gone "$menu" --still 2 >/dev/null \
                    || { fail "inputwait try $try: the context menu stays open"; return 1; }
            fi
        fi
        sleep 0.5
        # Full screen by the button, left by Escape; again, left by the button.
        for how in escape button; do
            read -r x y w h <<< "$(geometry "$VIEW_WIN")"
            iw_event "$try" button "click:1@$((x + w - 91)),$((y + 14))" fullscreen "$VIEW_WIN" "$MAIN_WIN" 1 || return 1
            [ "$HOW" != never ] || break
            sleep 1
            if [ $how = escape ]; then
                iw_event "$try" fs-escape "key:Escape@960,540" fullscreen "$VIEW_WIN" "$MAIN_WIN" 0 || return 1
            else
                iw_event "$try" fs-button "click:1@$button_fs" fullscreen "$VIEW_WIN" "$MAIN_WIN" 0 || return 1
            fi
            if [ "$HOW" = never ]; then
                # Out by the other way, or give up: the next tries need the docked view.
                if [ $how = escape ]; then xdotool mousemove ${button_fs/,/ } click 1
                else xdotool mousemove 960 540 key Escape; fi
                wait_fullscreen 0 || { fail "inputwait try $try: cannot leave full screen"; return 1; }
            fi
            sleep 1
            VIEW_WIN="$(view_window "$PLUGIN_WIN")"
            [ -n "$VIEW_WIN" ] || { fail "inputwait try $try: the view is not back in Ardour's window"; return 1; }
        done
        sleep 0.5
    done
    local kind k n
    for kind in "${IW_KINDS[@]}"; do
        n=0
        for k in within later moved never; do n=$((n + ${IW_COUNT[$kind,$k]:-0})); done
        note "inputwait, ${IW_TEXT[$kind]}: $n events: ${IW_COUNT[$kind,within]:-0} within 1 s, ${IW_COUNT[$kind,later]:-0} later, ${IW_COUNT[$kind,moved]:-0} only after a 1-px move, ${IW_COUNT[$kind,never]:-0} never"
    done
    note "inputwait: load average at the end $(load_average)"
    ardour_verdict "inputwait"
}

# Whether the editor's help button at X,Y shows its "on" colour: the glyph in orange (255,165,0).
help_lit() # x y
{
    import -window root -crop "16x16+$(($1 - 8))+$(($2 - 8))" +repage -depth 8 txt:- 2>/dev/null | awk '
        NR > 1 {
            c = $2; gsub(/[()]/, "", c); split(c, v, ",")
            if (v[1] + 0 > 200 && v[2] + 0 > 100 && v[2] + 0 < 200 && v[3] + 0 < 80) n++
        }
        END { exit !(n > 3) }'
}

set_help() # 1|0 x y: clicks the help button until it is lit (1) or not (0), at most 3 times
{
    local clicks
    for clicks in 1 2 3; do
        if [ "$1" = 1 ]; then help_lit "$2" "$3" && return 0; else help_lit "$2" "$3" || return 0; fi
        xdotool mousemove "$2" "$3" click 1
        sleep 1
    done
    if [ "$1" = 1 ]; then help_lit "$2" "$3"; else ! help_lit "$2" "$3"; fi
}

# Runs focus-churn for --rounds rounds; the report gets its figures. Openbox then works through
# the churn's events for a while (about 25 s for 20000 rounds here), at full speed of one CPU and
# holding the pointer: a click sent meanwhile is frozen with it. So the churn is over once the
# window manager has been idle (no CPU time) for 2 s; the report says how long that took.
churn() # state
{
    local said start=$SECONDS idle=0 ticks last
    said="$("$OUT/focus-churn" "$ROUNDS" 2>&1)"
    if [ -n "${WM_PID:-}" ]; then
        last="$(cpu_ticks "$WM_PID")"
        while [ $idle -lt 2 ] && [ $((SECONDS - start)) -lt 300 ]; do
            sleep 1
            ticks="$(cpu_ticks "$WM_PID")"
            [ "$ticks" = "$last" ] && idle=$((idle + 1)) || idle=0
            last="$ticks"
        done
        said="$said; $WM idle again after $((SECONDS - start)) s"
    fi
    note "focuschurn, $1: $said"
}

step_focuschurn()
{
    cc -O2 -o "$OUT/focus-churn" "$HERE/focus-churn.c" -lX11 || { fail "focuschurn: focus-churn.c did not build"; return 1; }
    ensure_editor focuschurn || return 1
    [ -n "$VIEW_WIN" ] || { fail "focuschurn: the plug-in's view window was not found"; return 1; }
    local x y w h
    read -r x y w h <<< "$(geometry "$VIEW_WIN")"

    xdotool mousemove $((x + w / 2)) $((y + h / 2))
    churn "the pointer over the editor"
    ardour_verdict "focuschurn: the pointer over the editor"
    ardour_alive || return 1

    xdotool mousemove 1910 1070
    churn "the pointer away"
    ardour_verdict "focuschurn: the pointer away"
    ardour_alive || return 1

    # The help button: 25 px right of the full-screen button. A click that does nothing is
    # retried (twice).
    if ! set_help 1 $((x + w - 66)) $((y + 14)); then
        shot "focuschurn-help-not-on"
        fail "focuschurn: the help button did not light after 3 clicks"
        return 1
    fi
    xdotool mousemove $((x + w / 2)) $((y + h / 2))
    sleep 0.5
    shot "focuschurn-help-on"
    churn "the help overlay on"
    ardour_verdict "focuschurn: the help overlay on"
    ardour_alive || return 1
    set_help 0 $((x + w - 66)) $((y + 14)) || { fail "focuschurn: the help button still lit after 3 clicks"; return 1; }

    fullscreen_click
    wait_fullscreen 1 >/dev/null || { ardour_verdict "focuschurn: entering full screen"; fail "focuschurn: no full screen"; return 1; }
    xdotool mousemove 960 540
    churn "full screen"
    ardour_verdict "focuschurn: full screen"
    ardour_alive || return 1
    shot "focuschurn-fullscreen"
    xdotool mousemove $((1920 - 91)) 14 click 1
    wait_fullscreen 0 || { fail "focuschurn: still full screen 10 s after its button"; return 1; }
    sleep 1

    editor_answers "$PLUGIN_WIN" "focuschurn-menu" \
        || fail "focuschurn: the editor opened no context menu on a right-click after the churn"
    ardour_verdict "focuschurn: the context menu"
}

step_shell()
{
    if ! ardour_alive; then start_ardour shell || return 1; osc /transport_play; fi
    echo "DISPLAY=:$DISPLAY_NUM  Ardour pid ${ARDOUR_PID:-none}  OSC port $OSC_PORT  HOME=$AHOME"
    echo "Ctrl+C ends Ardour, the window manager and Xvfb."
    while ardour_alive; do sleep 1; done
    ardour_verdict shell
}

#==================================================================================================
# All in one function, read whole before it runs: editing this file while a run goes on cannot
# change what that run does next.
main()
{
    start_x
    # Another run's Ardour (or anything else) may hold the default port: the next free one then.
    if [ -z "$OSC_PORT" ]; then
        OSC_PORT=$((3819 + DISPLAY_NUM))
        while ! "$PY" -c 'import socket, sys; socket.socket(socket.AF_INET, socket.SOCK_DGRAM).bind(("", int(sys.argv[1])))' "$OSC_PORT" 2>/dev/null; do
            OSC_PORT=$((OSC_PORT + 1))
        done
    fi
    setup_home
    make_session
    note "run: format $FORMAT, wm $WM, display :$DISPLAY_NUM, plug-in $PLUGIN_FILE, results in $OUT"
    [ $BUSY -eq 0 ] || start_busy

    for step in "${STEPS[@]}"; do
        echo "== $step"
        case "$step" in
            open) step_open ;;
            fullscreen) step_fullscreen ;;
            cpu) step_cpu ;;
            strip) step_strip ;;
            generic) step_generic ;;
            reload) step_reload ;;
            loads) step_loads ;;
            twoinstances) step_twoinstances ;;
            reopen) step_reopen ;;
            inputwait) step_inputwait ;;
            focuschurn) step_focuschurn ;;
            shell) step_shell ;;
            *) fail "unknown step $step" ;;
        esac
    done
    ardour_alive && quit_ardour "end" >/dev/null
    stop_busy
    if [ -n "$XERRLOG_SO" ]; then
        # By request code and connection: GDK's trapped errors come on its own connection.
        note "X errors read by the plug-in's code (its library on the stack): $(grep '^XERR' "$OUT/logs/xerr.log" 2>/dev/null | grep -c 'stack .*ZEF Murkhollow')"
        note "X errors logged in Ardour's processes: $(cat "$OUT/logs/xerr.log" 2>/dev/null | grep -c '^XERR')$( [ -s "$OUT/logs/xerr.log" ] && echo " (count error request dpy: $(awk '/^XERR/ {for(i=1;i<=NF;i++){if($i=="error")e=$(i+1); if($i=="request")r=$(i+1); if($i=="dpy")d=$(i+1)} print e, r, d}' "$OUT/logs/xerr.log" | sort | uniq -c | sort -rn | awk '{printf "%s%s %s %s %s", (NR>1?"; ":""), $1, $2, $3, $4}'))") (log $OUT/logs/xerr.log)"
    fi
    echo "report: $REPORT"
    return $FAILED
}
main
exit $?
