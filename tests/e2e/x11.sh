# Helpers for the end-to-end tests, sourced by them: a virtual X server, a window manager, the
# program started from a folder of its own, and ways to read back its windows. Every wait is for a
# state, polled against a generous deadline, never a fixed time: the machine may be busy.
#
# The sourcing script sets `work` (a temporary folder) before it calls any of them; cleanup ends
# every process they started and removes `work`.

pids=()
fail() { echo "FAIL: $*"; exit 1; }
step() { echo "-- $*"; }

cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

wait_until() {  # wait_until TENTHS COMMAND...: true once the command succeeds within TENTHS/10 s
  local tries=$1
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}

need_tools() {  # need_tools TOOL...: exits 77 without Xvfb, fails without any other
  if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is not installed (apt-get install xvfb); this test needs an X server."
    exit 77
  fi
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
  done
}

# start_x WIDTHxHEIGHT: a virtual screen on the first free display, as DISPLAY. The server keeps
# its settings (a keyboard layout) when its last client goes, where it would otherwise start
# afresh; and keys do not repeat: on a busy machine a synthetic key can stay down long enough.
start_x() {
  local size=$1
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset -ardelay 600000 \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  xvfb_pid=$!
  wait_until 100 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(cat "$work/display")"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
}

stop_x() {  # ends the X server and waits for it
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
}

start_openbox() {
  HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_until 100 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 ||
    fail "Openbox did not start: $(cat "$work/openbox.log")"
  # Openbox announces itself before it manages new windows; one it maps shows it is ready.
  wait_until 30 openbox_maps_a_window || fail "Openbox maps no window: $(cat "$work/openbox.log")"
}
openbox_maps_a_window() {
  local probe mapped=1
  xmessage -name korvel-probe probe >/dev/null 2>&1 &
  probe=$!
  wait_until 20 eval '[ -n "$(xdotool search --onlyvisible --classname korvel-probe 2>/dev/null)" ]' && mapped=0
  kill "$probe" 2>/dev/null || true
  wait "$probe" 2>/dev/null || true
  return $mapped
}

# program_folder NAME EXECUTABLE SHARE USER [FILE_NAME]: a folder of its own with a copy of the
# program (named FILE_NAME, "Korvel" unless given) and settings for the shared folder and user.
program_folder() {
  local folder="$work/$1"
  mkdir -p "$folder"
  cp "$2" "$folder/${5:-Korvel}"
  printf '%s\r\n%s\r\n%s\r\n' "$3" "$4" 250 >"$folder/QLX_Settings.dat"
}

# start_program NAME [VAR=value...]: runs the program in NAME's folder, with the platform asked
# for unless the variables say otherwise; sets program_pid.
start_program() {
  local who=$1 file
  shift
  file=$(cd "$work/$who" && ls | grep -v QLX_ | head -1)
  (cd "$work/$who" && exec env QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$@" "./$file") \
    >"$work/$who.log" 2>&1 &
  pids+=($!)
  program_pid=$!
}

windows_of() {  # windows_of PID: its visible windows, one "ID WxH+X+Y" a line
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$1" --name '' 2>/dev/null); do
    echo "$id $(place_of "$id")"
  done
}
place_of() {  # place_of ID: WxH+X+Y of the window on the screen
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h "+" x "+" y}'
}
window_sized() {  # window_sized PID WxH: the id of its visible window of that size, if any
  windows_of "$1" | awk -v size="$2" 'index($2, size "+") == 1 {print $1; exit}'
}
wait_for_window() {  # wait_for_window PID WxH: waits for it and sets `found` to its id
  local tries
  for tries in $(seq 300); do
    found=$(window_sized "$1" "$2")
    [ -n "$found" ] && return 0
    sleep 0.1
  done
  fail "no ${2} window: $(windows_of "$1" | tr '\n' ' ') $(cat "$work"/*.log)"
}
wait_for_no_window() {  # wait_for_no_window PID WxH
  wait_until 150 eval "[ -z \"\$(window_sized $1 $2)\" ]" ||
    fail "the ${2} window is still there: $(windows_of "$1" | tr '\n' ' ')"
}
