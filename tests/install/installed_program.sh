#!/usr/bin/env bash
# The installed program as a desktop user meets it. `cmake --install` puts the program, its
# desktop entry and its icons into a temporary prefix; the installed program then runs from that
# prefix made read-only, and keeps its settings in the user's configuration folder, while a copy
# run from a writable folder keeps them beside itself. Both run at once on a virtual X server with
# a window manager (Openbox), share one history folder, and show the desktop's call for attention:
# a window that is not the active one asks for it when the other instance's lines arrive, and
# does not after its own send.
#
# Usage: installed_program.sh BUILD_FOLDER
# Exits 77 (skipped) when there is no Xvfb. KORVEL_READONLY_BY=user makes the program folder
# read-only by running as an unprivileged user instead of through a read-only bind mount.
set -euo pipefail

build=$(cd "$1" && pwd)

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed (apt-get install xvfb); this test needs an X server."
  exit 77
fi
for tool in xdotool xwininfo xprop xmessage openbox identify desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d /tmp/korvel-install-XXXXXX)
chmod 755 "$work"   # an unprivileged user must reach the prefix and the shared folder
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }
step() { echo "-- $*"; }
wait_until() {  # wait_until TENTHS COMMAND...: true once the command succeeds
  local tries=$1
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}

step "install into a temporary prefix"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "install: $(cat "$work/install.log")"
[ -x "$prefix/bin/Korvel" ] || fail "no executable bin/Korvel: $(find "$prefix")"
[ -x "$prefix/bin/korvel-cli" ] || fail "no executable bin/korvel-cli: $(find "$prefix")"
[ -f "$prefix/share/man/man1/korvel-cli.1" ] || fail "no manual page of korvel-cli: $(find "$prefix")"
entry="$prefix/share/applications/korvel.desktop"
[ -f "$entry" ] || fail "no desktop entry: $(find "$prefix")"
for line in '[Desktop Entry]' 'Type=Application' 'Name=Korvel' 'Exec=Korvel' 'Icon=korvel' \
            'Categories=Network;Chat;InstantMessaging;'; do
  grep -qxF -- "$line" "$entry" || fail "the desktop entry lacks '$line': $(cat "$entry")"
done
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
for size in 16 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/korvel.png"
  [ -f "$icon" ] || fail "no ${size}-pixel icon: $(find "$prefix/share/icons")"
  [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] ||
    fail "$icon is not a ${size}x${size} PNG: $(identify "$icon")"
done

# How the installed program's folder is made read-only for it: a read-only bind mount in a
# mount namespace of its own, where mounts are allowed; else an unprivileged user, for whom the
# prefix (root's, or made read-only) cannot be written.
readonly_by=${KORVEL_READONLY_BY:-}
if [ -z "$readonly_by" ]; then
  readonly_by=user
  mkdir "$work/probe"
  if unshare --mount --propagation private sh -c \
       'mount --bind -o ro "$1" "$1" && ! touch "$1/x" 2>/dev/null' sh "$work/probe" 2>/dev/null; then
    readonly_by=mount
  fi
fi
user_ids=()
if [ "$readonly_by" = user ]; then
  if [ "$(id -u)" = 0 ]; then
    user_ids=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  else
    chmod a-w "$prefix/bin"
  fi
fi
own() {  # own FOLDER...: makes the folders the programs' user's
  if [ ${#user_ids[@]} -gt 0 ]; then chown 65534:65534 "$@"; fi
}
step "the program folder is read-only through: $readonly_by"

share="$work/share/"
copy="$work/copy"
mkdir -p "$share" "$copy" "$work/anna-home" "$work/boris-home" "$work/runtime-anna" "$work/runtime-boris"
chmod 700 "$work/runtime-anna" "$work/runtime-boris"
cp "$prefix/bin/Korvel" "$copy/Korvel"
own "$share" "$copy" "$work/anna-home" "$work/boris-home" "$work/runtime-anna" "$work/runtime-boris"
history="${share}QLX_file.txt"

# A virtual screen on the first free display, with a window manager: the call for attention is
# a request to it, and it marks the window.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_until 50 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"
HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
# Openbox announces itself before it manages new windows: one mapped in between stays unmapped.
# A small window that it maps shows it is ready.
wm_maps_a_window() {
  local probe mapped=1
  xmessage -name korvel-probe probe >/dev/null 2>&1 &
  probe=$!
  wait_until 10 eval '[ -n "$(xdotool search --onlyvisible --classname korvel-probe 2>/dev/null)" ]' && mapped=0
  kill "$probe" 2>/dev/null || true
  wait "$probe" 2>/dev/null || true
  return $mapped
}
wait_until 50 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 ||
  fail "Openbox did not start: $(cat "$work/openbox.log")"
wait_until 20 wm_maps_a_window || fail "Openbox maps no window: $(cat "$work/openbox.log")"
step "virtual screen $DISPLAY"

declare -A pid_of window
# start NAME: runs Anna's installed program or Boris's copy, each with a home folder of its own.
start() {
  local who=$1
  # Each command execs the next, so the program keeps the process id started here.
  local env=(env -u XDG_CONFIG_HOME HOME="$work/$who-home" XDG_RUNTIME_DIR="$work/runtime-$who"
             QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8)
  if [ "$who" = anna ] && [ "$readonly_by" = mount ]; then
    # The mount is the program's own: it goes with the program's namespace.
    "${env[@]}" unshare --mount --propagation private sh -c \
      'mount --bind -o ro "$1" "$1" && exec "$1/bin/Korvel"' sh "$prefix" >"$work/$who.log" 2>&1 &
  elif [ "$who" = anna ]; then
    "${user_ids[@]}" "${env[@]}" "$prefix/bin/Korvel" >"$work/$who.log" 2>&1 &
  else
    # Boris's settings would go to his configuration folder if this one were used.
    "${user_ids[@]}" "${env[@]}" XDG_CONFIG_HOME="$work/boris-home/config" "$copy/Korvel" \
      >"$work/$who.log" 2>&1 &
  fi
  pids+=($!)
  pid_of[$who]=$!
}
windows_of() {  # the visible windows of NAME, one "ID WxH" a line
  local id
  for id in $(xdotool search --all --onlyvisible --pid "${pid_of[$1]}" --name '^Korvel$' 2>/dev/null); do
    echo "$id $(xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')"
  done
}
main_window() {  # sets window[NAME] to its main window, 265 by 625
  window[$1]=$(windows_of "$1" | awk '$2 == "265x625" {print $1; exit}')
  [ -n "${window[$1]}" ]
}
message_box() { windows_of "$1" | awk '$2 != "265x625" {print $1; exit}'; }
has_message_box() { [ -n "$(message_box "$1")" ]; }
activate() { xdotool windowactivate --sync "${window[$1]}" >/dev/null 2>&1; sleep 0.2; }
click() {  # click NAME X Y, in window coordinates
  activate "$1"
  local x y
  eval "$(xdotool getwindowgeometry --shell "${window[$1]}" | grep -E '^[XY]=')"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
  sleep 0.3
}
type_into() {  # type_into NAME X Y TEXT: replaces a field's text
  click "$1" "$2" "$3"
  xdotool key ctrl+a
  xdotool type --delay 10 "$4"
}
# first_start NAME: the first-run message is closed, the folder and the name are entered, and a
# session is started (Anna clears the history first, creating the file).
first_start() {
  local who=$1 box
  start "$who"
  wait_until 100 has_message_box "$who" || fail "no first-run message from $who: $(cat "$work/$who.log")"
  box=$(message_box "$who")
  xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
  xdotool key Return
  wait_until 100 main_window "$who" || fail "no main window from $who: $(windows_of "$who")"
  type_into "$who" 120 507 "$share"
  type_into "$who" 120 555 "${who^}"
  [ "$who" = anna ] && click "$who" 60 392   # "очистить файл"
  click "$who" 208 580                        # "принять"
  wait_until 30 grep -qa "${who^}-" "$history" || fail "no session start of $who: $(cat -v "$history")"
}
settings_of() { printf '%s\r\n%s\r\n%s\r\n' "$share" "$1" 250; }
demands_attention() { xprop -id "${window[$1]}" _NET_WM_STATE | grep -q _NET_WM_STATE_DEMANDS_ATTENTION; }

step "Anna starts the installed program: her settings go to ~/.config/korvel/"
first_start anna
anna_settings="$work/anna-home/.config/korvel/QLX_Settings.dat"
[ -f "$anna_settings" ] || fail "no settings in Anna's configuration folder: $(find "$work/anna-home")"
[ "$(cat "$anna_settings")" = "$(settings_of Anna)" ] || fail "Anna's settings: $(cat -v "$anna_settings")"
[ ! -e "$prefix/bin/QLX_Settings.dat" ] || fail "settings written beside the installed program"

step "the installed korvel-cli, run as Anna, sends under her settings from ~/.config/korvel/"
# As her window runs: the same home and the same read-only program folder.
anna_cli() {
  local env=(env -u XDG_CONFIG_HOME HOME="$work/anna-home" LC_ALL=C.UTF-8)
  if [ "$readonly_by" = mount ]; then
    "${env[@]}" unshare --mount --propagation private sh -c \
      'mount --bind -o ro "$1" "$1" && shift && exec "$@"' sh "$prefix" "$prefix/bin/korvel-cli" "$@"
  else
    "${user_ids[@]}" "${env[@]}" "$prefix/bin/korvel-cli" "$@"
  fi
}
anna_cli send from the script >"$work/cli.log" 2>&1 || fail "korvel-cli send: $(cat "$work/cli.log")"
grep -qa 'Anna:  from the script' "$history" || fail "korvel-cli's line is not Anna's: $(cat -v "$history")"

step "Boris starts a copy in a writable folder: his settings stay beside it"
first_start boris
[ -f "$copy/QLX_Settings.dat" ] || fail "no settings beside Boris's copy: $(ls -A "$copy")"
[ "$(cat "$copy/QLX_Settings.dat")" = "$(settings_of Boris)" ] || fail "Boris's settings: $(cat -v "$copy/QLX_Settings.dat")"
[ ! -e "$work/boris-home/config" ] && [ ! -e "$work/boris-home/.config" ] ||
  fail "Boris's copy wrote to a configuration folder: $(find "$work/boris-home")"

step "Boris's session start reaches Anna's inactive window, which asks for attention"
wait_until 30 demands_attention anna || fail "Anna's window does not ask for attention: $(xprop -id "${window[anna]}" _NET_WM_STATE)"
demands_attention boris && fail "Boris's active window asks for attention"
activate anna
wait_until 30 eval '! demands_attention anna' || fail "activating Anna's window left its call for attention"

step "Anna sends a message: Boris's window asks, hers does not once she turns to his"
click anna 100 418   # the input line
xdotool type --delay 10 'hello Boris'
xdotool key Return
wait_until 30 grep -qa 'Anna:  hello Boris' "$history" || fail "Anna's message is not in the file: $(cat -v "$history")"
wait_until 30 demands_attention boris || fail "Boris's window does not ask for attention"
activate boris
sleep 1.5   # several refresh ticks of Anna's, while her window is inactive
demands_attention anna && fail "Anna's window asks for attention after her own send"
demands_attention boris && fail "activating Boris's window left its call for attention"

step "both close from the cross; the settings stay where they were"
for who in anna boris; do
  click "$who" 232 13
  wait_until 50 eval "! kill -0 ${pid_of[$who]} 2>/dev/null" || fail "$who did not end after the close: $(cat "$work/$who.log")"
done
[ "$(grep -ac 'Anna-\|Boris-' "$history")" = 4 ] || fail "not one start and one end for each: $(cat -v "$history")"
[ "$(cat "$anna_settings")" = "$(settings_of Anna)" ] || fail "Anna's settings after the close: $(cat -v "$anna_settings")"
[ "$(cat "$copy/QLX_Settings.dat")" = "$(settings_of Boris)" ] || fail "Boris's settings after the close"
[ ! -e "$prefix/bin/QLX_Settings.dat" ] || fail "settings written beside the installed program"

echo "PASS: the installed program keeps its settings in ~/.config/korvel/, a writable copy beside itself"
