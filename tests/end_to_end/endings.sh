#!/usr/bin/env bash
# How the built program comes back and how it ends, under private X servers. With no
# window manager it takes the keyboard focus itself: after another window that took the
# focus closes, when it is clicked, and when its window is mapped again (then Escape still
# ends it). With openbox the focus a user gives another window stays there. When the X
# server goes away under it (running, paused, while it takes its window down at a SIGTERM
# that reached both, or with its failure box up), or the Wayland compositor (running or
# paused), it ends within a second with exit code 0 and one line saying so. An empty or unusable XDG_RUNTIME_DIR and a WAYLAND_DISPLAY naming nothing
# leave only the program's own lines on standard error, and so does weston's headless
# backend (no seat), beside which an X display is drawn on. Started with SIGHUP ignored (nohup),
# SIGHUP changes nothing, while drawing and with the failure box up. SIGHUP while drawing and paused,
# its window destroyed by another program (bare and under openbox) and xkill end it with
# exit code 0 and one line naming what happened; so does SIGTERM at 40 moments drawn at
# random from the start of main to 1.5 s after (start-up, the GPU check, loading, drawing),
# leaving nothing running. Escape, F12 and SIGTERM end it within a second with the table
# printed, full screen and in a window, bare and under openbox, where its window is in
# the full-screen state. A window laid over it and closed leaves its picture whole. On
# Wayland with no frame callbacks coming (the compositor stopped) it still takes SIGTERM. With no session bus set, a dbus-launch first in PATH is not run
# (X11 and Wayland), and ALPHABLEND_GPU_PROBE=1 changes nothing. Under sway's headless
# backend a key from wtype's virtual keyboard, which goes as wtype ends, does not pause it.
# Prints PASS or FAIL per check; the exit code is 1 when any check failed.
#
# Usage: endings.sh <program> <folder holding qz_logo.bmp and qz_bkgrnd.bmp>
set -euo pipefail

tools=(Xvfb xdotool import convert setsid openbox weston weston-flower xmessage xprop xkill pgrep sway wtype)
source "$(dirname "${BASH_SOURCE[0]}")/arguments.sh" "$@"

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

gone_line="sdl host: the display went away"

# Two screenshots one after the other: frames are drawn (animating) or not (paused).
# Method 3 changes the logo with every frame.
# Leaves the count of pixels that changed in $changes.
logo_changes() {
  screenshot before
  local first=$shot
  screenshot after
  changes=$(differing_pixels "$first" "$shot" "$logo_area")
}
animating() { logo_changes && ((changes > 0)); }
paused() { logo_changes && ((changes == 0)); }

# start_demo <folder> [env assignments...]: the program in the folder, its window on
# the screen ($window), drawing method 3.
start_demo() {
  start_program "$@"
  window=$(timeout 15 xdotool search --sync --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1 || true)
  xdotool key F3
}

# expect <where> <condition> <what it means>: waits up to 5 s for the condition.
expect() {
  if wait_for 5 "$2"; then pass "$1: $3"; else fail "$1: not $3 ($shot)"; fi
}

# ended_with_line <where> <folder> <line>: the program ends within 5 s with exit code 0,
# the line the only one on its standard error.
ended_with_line() {
  if ! wait_program 5; then
    fail "$1: still running 5 s after"
    stop_program
  elif [[ $exit_code == 0 && $(cat "$2/stderr") == "$3" ]]; then
    pass "$1: exit code 0, one line: $3"
  else
    fail "$1: exit code $exit_code, standard error: $(tr '\n' ' ' <"$2/stderr")"
  fi
}
root_focused() { xdotool windowfocus "$(xdotool search --maxdepth 0 --name '' | head -n 1)"; }

# A dbus-launch that leaves a mark when run, first in PATH.
fake_bin=$work/fake-bin
mkdir "$fake_bin"
printf '#!/bin/sh\ntouch "%s/dbus-launch-ran"\nexit 1\n' "$work" >"$fake_bin/dbus-launch"
chmod 755 "$fake_bin/dbus-launch"
no_bus=(-u DBUS_SESSION_BUS_ADDRESS PATH="$fake_bin:$PATH")
# no_helper_ran <where>: the fake dbus-launch left no mark.
no_helper_ran() {
  if [[ -e $work/dbus-launch-ran ]]; then fail "$1: dbus-launch from PATH was run"; else
    pass "$1: no dbus-launch run from PATH"
  fi
  rm -f "$work/dbus-launch-ran"
}

# A new window (an xmessage) at the top left; its id in $other.
open_other_window() {
  start_helper xmessage -geometry 200x80+10+10 -name other "another window"
  other=$(timeout 5 xdotool search --sync --onlyvisible --classname '^other$' 2>/dev/null | head -n 1 || true)
}

# ended_as_closed <where> <folder>: the display has just gone; the program must end
# within a second with exit code 0, its standard error's last line saying why, and no
# line that is not its own.
ended_as_closed() {
  if ! ended_within 1000; then
    fail "$1: still running 1 s after the display went away"
    stop_program
    return
  fi
  if [[ $exit_code == 0 ]]; then pass "$1: exit code 0 within 1 s"; else
    fail "$1: exit code $exit_code (standard error: $(tr '\n' ' ' <"$2/stderr"))"
  fi
  local last foreign
  last=$(tail -n 1 "$2/stderr")
  foreign=$(grep -v -e '^sdl host: ' -e '^Alpha Blending: ' -e '^cannot use ' "$2/stderr" || true)
  if [[ $last == "$gone_line"* && $(grep -c "$gone_line" "$2/stderr") == 1 && -z $foreign ]]; then
    pass "$1: one line says the display went away: $last"
  else
    fail "$1: standard error: $(tr '\n' ' ' <"$2/stderr")"
  fi
}

# ends_promptly <where>: Escape, F12 and SIGTERM each end a newly started program within
# a second (generously: it takes milliseconds) with exit code 0 and the table of methods printed.
ends_promptly() {
  local how folder
  for how in Escape F12 SIGTERM; do
    folder=$(new_folder "ends-$how")
    start_demo "$folder"
    expect "$1, $how" animating "frames are drawn"
    if [[ $how == SIGTERM ]]; then kill -TERM "$program_pid"; else xdotool keydown "$how"; fi
    if ! ended_within 1000; then
      fail "$1: $how: still running 1 s after"
      stop_program
    elif [[ $exit_code == 0 ]] && grep -q 'us/frame drawn' "$folder/stdout"; then
      pass "$1: $how ends the program within 1 s with exit code 0, the table printed"
    else
      fail "$1: $how: exit code $exit_code, standard output: $(head -c 200 "$folder/stdout" | tr '\n' ' ')"
    fi
    [[ $how == SIGTERM ]] || xdotool keyup "$how"
  done
}

# ---- No window manager: the program takes the focus back.
use_screen 640 480
root=$(xdotool search --maxdepth 0 --name '' | head -n 1)
focus=$(new_folder focus)
start_demo "$focus"
expect "no window manager" animating "frames are drawn"
open_other_window
xdotool windowfocus "$other"
expect "another window took the focus" paused "the program is paused"
stop_helpers
expect "the other window closed" animating "the program took the focus back and draws again"

xdotool windowfocus "$root"
expect "the focus given to the root window" paused "the program is paused"
xdotool mousemove 320 240 click 1
expect "a click on the paused program" animating "it draws again"

end_with_escape "no window manager" "$focus"
stderr_clean "no window manager" "$focus"

# Unmapped with the focus it had from the start, which then goes to nobody.
remapped=$(new_folder remapped)
start_demo "$remapped"
expect "before unmapping" animating "frames are drawn"
xdotool windowunmap --sync "$window"
xdotool windowmap --sync "$window"
expect "unmapped and mapped again" animating "it draws again"
end_with_escape "unmapped and mapped again" "$remapped"

# An exposed window shows its whole picture again, though a frame puts only what changed
# on the screen: a window laid over the still background and closed leaves nothing behind.
exposed=$(new_folder expose)
start_demo "$exposed"
expect "expose" animating "frames are drawn"
screenshot uncovered
uncovered=$shot
covered_area=200x80+20+380
start_helper xmessage -geometry 200x80+20+380 -name cover "a window over the picture"
timeout 5 xdotool search --sync --onlyvisible --classname '^cover$' >/dev/null 2>&1 || true
xdotool windowfocus "$window"
expect "expose, covered" animating "frames are drawn beside the window over it"
stop_helpers
whole_again() { screenshot exposed && (($(differing_pixels "$uncovered" "$shot" "$covered_area") == 0)); }
if wait_for 5 whole_again; then pass "expose: the picture is whole where the other window was"; else
  fail "expose: $(differing_pixels "$uncovered" "$shot" "$covered_area") pixels wrong where the other window was ($shot)"
fi
end_with_escape "expose" "$exposed"

ends_promptly "no window manager"
program_args=(--window)
ends_promptly "no window manager, --window"
program_args=()

# ---- Closing signals and the window destroyed by another program, drawing and paused.
hup_line="sdl host: SIGHUP received; ending as if the window were closed"
destroyed_line="sdl host: the window was destroyed by another program; ending as if it were closed"
for state in drawing paused; do
  hup=$(new_folder "sighup-$state")
  start_demo "$hup"
  expect "SIGHUP, $state" animating "frames are drawn"
  if [[ $state == paused ]]; then root_focused && expect "SIGHUP, $state" paused "the program is paused"; fi
  kill -HUP "$program_pid"
  ended_with_line "SIGHUP while $state" "$hup" "$hup_line"

  closed=$(new_folder "windowclose-$state")
  start_demo "$closed"
  expect "window destroyed, $state" animating "frames are drawn"
  if [[ $state == paused ]]; then root_focused && expect "window destroyed, $state" paused "the program is paused"; fi
  xdotool windowclose "$window"
  ended_with_line "its window destroyed by another program while $state" "$closed" "$destroyed_line"
done
# Started with SIGHUP ignored (nohup): a hang-up changes nothing, while drawing and with the
# failure box up; Return then closes the box with exit code 0.
nohup_launcher=$work/nohup-launcher
printf '#!/bin/bash\ntrap "" HUP\nexec %q\n' "$program" >"$nohup_launcher"
chmod 755 "$nohup_launcher"
built=$program
program=$nohup_launcher
ignored=$(new_folder sighup-ignored)
start_demo "$ignored"
expect "SIGHUP ignored" animating "frames are drawn"
kill -HUP "$program_pid"
if animating && running; then pass "SIGHUP ignored from the start: frames are still drawn"; else
  fail "SIGHUP ignored from the start: the program stopped drawing or ended ($shot, $ignored/stderr)"
fi
end_with_escape "SIGHUP ignored" "$ignored"
stderr_clean "SIGHUP ignored" "$ignored"
ignored_box=$work/sighup-ignored-box
mkdir "$ignored_box"
cp "$bitmaps/qz_bkgrnd.bmp" "$ignored_box"
start_program "$ignored_box"
if wait_for 10 find_box >/dev/null; then
  kill -HUP "$program_pid"
  if stable_screenshot sighup-ignored-box && running && find_box >/dev/null; then
    pass "SIGHUP ignored from the start: the failure box stays up"
    if box_closed_by_return "SIGHUP ignored, failure box" && [[ $exit_code == 0 ]]; then
      pass "SIGHUP ignored, failure box: Return ends the program with exit code 0"
    else
      fail "SIGHUP ignored, failure box: exit code $exit_code after Return"
    fi
  else
    fail "SIGHUP ignored from the start: the failure box went ($shot, $ignored_box/stderr)"
    stop_program
  fi
else
  fail "SIGHUP ignored: no failure box within 10 s"
  stop_program
fi
end_box_groups
program=$built

# With no thread to spare (ulimit -u 1, as an ordinary user) no thread wakes the paused
# program's wait for a closing signal: the wait looks for one itself.
if [[ $(id -u) == 0 ]] && ! { command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; }; then
  echo "SKIP: no thread to spare: running as root without setpriv or the user nobody"
else
  chmod o+x "$work"
  limited=$(new_folder no-thread)
  chmod 777 "$limited"
  cp "$program" "$limited/alphablend"
  printf '%s\n' '#!/bin/bash' \
    '[ "$(id -u)" = 0 ] && exec setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all "$0"' \
    'ulimit -u 1' 'exec "${0%/*}/alphablend"' >"$limited/limited"
  chmod 755 "$limited/limited"
  built=$program
  program=$limited/limited
  start_demo "$limited"
  program=$built
  expect "no thread to spare" animating "frames are drawn"
  root_focused && expect "no thread to spare" paused "the program is paused"
  kill -TERM "$program_pid"
  ended_with_line "no thread to spare, SIGTERM while paused" "$limited" \
    "sdl host: SIGTERM received; ending as if the window were closed"
fi

killed=$(new_folder xkill)
start_demo "$killed"
expect "xkill" animating "frames are drawn"
xkill -id "$window" >/dev/null
ended_with_line "xkill" "$killed" \
  "sdl host: the X server closed the program's connection, as xkill does (DISPLAY \"$DISPLAY\"); ending as if the window were closed"

# The old switch that made the program a GPU probe changes nothing now.
probe=$(new_folder probe-variable)
start_demo "$probe" ALPHABLEND_GPU_PROBE=1
expect "ALPHABLEND_GPU_PROBE=1" animating "frames are drawn"
end_with_escape "ALPHABLEND_GPU_PROBE=1" "$probe"
stderr_clean "ALPHABLEND_GPU_PROBE=1" "$probe"

# ---- SIGTERM at any moment, on a scaled screen, where the GPU check is run too. The moment
# is counted from the program's handlers being in place, the start of main: before it the
# dynamic loader runs, which no handler of a program can cover.
use_screen 1024 768
seed=${ENDINGS_SEED:-$RANDOM}
RANDOM=$seed
echo "SIGTERM moments drawn with seed $seed (ENDINGS_SEED=$seed repeats them)"
handlers_in_place() {
  local caught
  [[ $(readlink "/proc/$program_pid/exe" 2>/dev/null) == "$program" ]] || return 1
  caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$program_pid/status" 2>/dev/null) || return 1
  ((16#${caught:-0} & 1))  # SIGHUP, which only the program's own handlers catch
}
sigterm=$(new_folder sigterm)
term_line="sdl host: SIGTERM received; ending as if the window were closed"
term_failures=0
for run in $(seq 40); do
  moment=$((RANDOM % 1500))
  start_program "$sigterm" "${no_bus[@]}"
  group=$program_pid
  deadline=$((SECONDS + 10))
  until handlers_in_place || ! running || ((SECONDS > deadline)); do sleep 0.002; done
  sleep "$((moment / 1000)).$(printf %03d $((moment % 1000)))"
  kill -TERM "$program_pid" 2>/dev/null || true
  if ! wait_program 10; then
    fail "SIGTERM $moment ms after main started (run $run): still running 10 s after"
    stop_program
  elif [[ $exit_code != 0 || $(cat "$sigterm/stderr") != "$term_line" ]]; then
    fail "SIGTERM $moment ms after main started (run $run): exit code $exit_code, standard error: $(tr '\n' ' ' <"$sigterm/stderr")"
  elif pgrep -g "$group" >/dev/null; then
    fail "SIGTERM $moment ms after main started (run $run): left running: $(pgrep -a -g "$group" | tr '\n' ' ')"
    kill -KILL -- "-$group" 2>/dev/null || true
  else
    continue
  fi
  term_failures=$((term_failures + 1))
done
if ((term_failures == 0)); then
  pass "SIGTERM at 40 moments from 0 to 1.5 s after main started: exit code 0 and the one line each time, nothing left running"
fi
no_helper_ran "no session bus, X11, 40 starts on a scaled screen"
use_screen 640 480

# ---- The X server goes away under the running program, the paused one, and its failure box.
running=$(new_folder x-gone-running)
start_demo "$running"
expect "X server going away, running" animating "frames are drawn"
stop_xvfb
ended_as_closed "X server gone under the running program" "$running"

use_screen 640 480
paused_run=$(new_folder x-gone-paused)
start_demo "$paused_run"
# Drawing first: the window has taken the focus by then, so the root's taking it is last.
expect "X server going away, paused" animating "frames are drawn"
root_focused
expect "X server going away, paused" paused "the program is paused"
stop_xvfb
ended_as_closed "X server gone under the paused program" "$paused_run"

# The session ends: the program and its X server get SIGTERM together, so the server goes
# while the program takes its window down. It ends within a second with exit code 0,
# saying the display went away or, when it was done before the server went, nothing.
use_screen 640 480
together=$(new_folder x-gone-closing)
start_demo "$together"
expect "SIGTERM to the program and the X server" animating "frames are drawn"
kill -TERM "$program_pid" "$xvfb_pid"
if ! ended_within 1000; then
  fail "SIGTERM to the program and the X server: still running after 1 s"
  stop_program
elif [[ $exit_code == 0 ]] && ! grep -v -e "^$gone_line" -e "^sdl host: SIGTERM received" "$together/stderr" | grep -q .; then
  pass "SIGTERM to the program and the X server: exit code 0 within 1 s ($(wc -l <"$together/stderr") line)"
else
  fail "SIGTERM to the program and the X server: exit code $exit_code, standard error: $(tr '\n' ' ' <"$together/stderr")"
fi
stop_xvfb

use_screen 640 480
box=$work/x-gone-box
mkdir "$box"
cp "$bitmaps/qz_logo.bmp" "$box"
start_program "$box"
if wait_for 10 find_box >/dev/null; then
  stop_xvfb
  ended_as_closed "X server gone under the failure box" "$box"
else
  fail "no failure box within 10 s"
  stop_program
fi

# ---- The Wayland compositor goes away under the running program and the paused one:
# weston nested in an X server, as in run.sh; another client's window takes the focus.
use_screen 640 480
runtime="$work/xdg-runtime"
mkdir -m 700 "$runtime"
socket=alphablend-endings
start_weston() {
  rm -f "$runtime/$socket" "$runtime/$socket.lock"
  start_helper env XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --socket=$socket \
    --width=640 --height=480
  wait_for 30 test -S "$runtime/$socket"
}
on_wayland=(-u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=$socket)
if start_weston; then
  wayland=$(new_folder wayland-gone)
  start_program "$wayland" "${on_wayland[@]}"
  if wait_for 10 method1_shown; then pass "Wayland: the program draws"; else fail "Wayland: $(method1_mismatch)"; fi
  stop_helpers
  ended_as_closed "Wayland compositor gone under the running program" "$wayland"
else
  fail "Wayland: weston did not start (see $work/helpers.log)"
fi
stop_helpers
if start_weston; then
  wayland_paused=$(new_folder wayland-gone-paused)
  start_program "$wayland_paused" "${on_wayland[@]}"
  wait_for 10 method1_shown || true
  xdotool key F3
  expect "Wayland" animating "frames are drawn"
  start_helper env "${on_wayland[@]}" weston-flower
  expect "Wayland, another client's window focused" paused "the program is paused"
  stop_helpers
  ended_as_closed "Wayland compositor gone under the paused program" "$wayland_paused"
else
  fail "Wayland: weston did not start again (see $work/helpers.log)"
fi
stop_helpers
if start_weston; then
  wayland_bus=$(new_folder wayland-no-bus)
  # DISPLAY stays set, as in a session with Xwayland: libdbus looks for dbus-launch only
  # where there is an X display.
  start_program "$wayland_bus" "${no_bus[@]}" XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=$socket SDL_VIDEODRIVER=wayland
  if wait_for 10 method1_shown; then pass "Wayland, no session bus: the program draws"; else
    fail "Wayland, no session bus: $(method1_mismatch)"
  fi
  kill -TERM "$program_pid"
  ended_with_line "Wayland, SIGTERM" "$wayland_bus" "sdl host: SIGTERM received; ending as if the window were closed"
  no_helper_ran "no session bus, Wayland"
  # A compositor that draws the window no more sends no frame callbacks (here it is
  # stopped): the program's flips still end, so its loop takes SIGTERM within a second;
  # it ends once the compositor answers its window's closing again.
  undrawn=$(new_folder wayland-undrawn)
  start_program "$undrawn" "${on_wayland[@]}"
  wait_for 10 method1_shown || true
  kill -STOP "${helper_pids[-1]}"
  kill -TERM "$program_pid"
  signal_taken() { grep -q '^sdl host: SIGTERM received' "$undrawn/stderr"; }
  deadline=$(($(date +%s%N) / 1000000 + 1000))
  until signal_taken || (($(date +%s%N) / 1000000 > deadline)); do sleep 0.02; done
  if signal_taken; then pass "Wayland, no frame callbacks: SIGTERM taken within 1 s"; else
    fail "Wayland, no frame callbacks: SIGTERM not taken within 1 s (standard error: $(tr '\n' ' ' <"$undrawn/stderr"))"
  fi
  kill -CONT "${helper_pids[-1]}"
  ended_with_line "Wayland, no frame callbacks, SIGTERM" "$undrawn" \
    "sdl host: SIGTERM received; ending as if the window were closed"
else
  fail "Wayland: weston did not start a third time (see $work/helpers.log)"
fi

# ---- weston's headless backend offers an output but no seat, which SDL's Wayland driver
# crashes on: the program leaves that compositor out, draws on the X display where there is
# one and otherwise ends as the rows below do.
headless=alphablend-headless
start_helper env XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket=$headless
if wait_for 30 test -S "$runtime/$headless"; then
  beside=$(new_folder headless-and-x)
  start_program "$beside" XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=$headless
  if wait_for 10 method1_shown; then pass "weston headless and an X display: the program draws on X"; else
    fail "weston headless and an X display: $(method1_mismatch) (standard error: $(tr '\n' ' ' <"$beside/stderr"))"
  fi
  end_with_escape "weston headless and an X display" "$beside"
else
  fail "weston's headless backend did not start (see $work/helpers.log)"
fi

# ---- Unusable Wayland settings, no X display: only the program's own lines.
while read -r name settings; do
  folder=$(new_folder "env-$name")
  eval "start_program \"\$folder\" -u DISPLAY $settings"
  if ! wait_program 10; then
    fail "$settings: still running after 10 s"
    stop_program
    continue
  fi
  foreign=$(grep -v -e '^sdl host: ' -e '^Alpha Blending: ' "$folder/stderr" || true)
  if [[ $exit_code == 0 && -z $foreign ]] && grep -q "DirectDrawCreate FAILED" "$folder/stderr"; then
    pass "$settings: exit code 0, only the program's lines: $(head -n 1 "$folder/stderr")"
  else
    fail "$settings: exit code $exit_code, standard error: $(tr '\n' ' ' <"$folder/stderr")"
  fi
done <<EOF
empty-runtime XDG_RUNTIME_DIR= WAYLAND_DISPLAY=nothing
no-runtime -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=wayland-0
missing-runtime XDG_RUNTIME_DIR=$work/not-there WAYLAND_DISPLAY=wayland-0
no-compositor XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=nothing
wayland-named XDG_RUNTIME_DIR= WAYLAND_DISPLAY=nothing SDL_VIDEODRIVER=wayland
headless XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$headless
EOF
stop_xvfb

# ---- sway's headless backend with no keyboard of its own: wtype's virtual keyboard, which
# comes with each wtype and goes as it ends, takes the focus away with it. The program
# draws on through a key from it, and Escape from it ends the program. sway refuses to
# run as root: as root, sway, wtype and the program run as the user nobody.
as_user=()
[[ $(id -u) != 0 ]] || as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all)
if [[ $(id -u) == 0 ]] && ! { command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; }; then
  echo "SKIP: sway: running as root without setpriv or the user nobody"
else
  chmod o+x "$work"
  sway_runtime=$work/sway-runtime
  mkdir -m 700 "$sway_runtime"
  [[ $(id -u) != 0 ]] || chown nobody:nogroup "$sway_runtime"
  printf 'output HEADLESS-1 resolution 640x480\n' >"$work/sway.config"
  chmod 644 "$work/sway.config"
  start_helper env -u DISPLAY -u WAYLAND_DISPLAY HOME="$sway_runtime" XDG_RUNTIME_DIR="$sway_runtime" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as_user[@]}" sway -c "$work/sway.config"
  sway_socket() { compgen -G "$sway_runtime/wayland-*[0-9]" >/dev/null; }
  if wait_for 30 sway_socket; then
    on_sway=(XDG_RUNTIME_DIR="$sway_runtime" WAYLAND_DISPLAY="$(basename "$(compgen -G "$sway_runtime/wayland-*[0-9]" | head -n 1)")")
    sway_folder=$(new_folder sway)
    # A copy of the program the user can reach (the build folder may be closed to others).
    cp "$program" "$work/alphablend"
    printf '#!/bin/bash\n[ "$(id -u)" = 0 ] && exec %s "$0"\nexec %q\n' "${as_user[*]}" "$work/alphablend" >"$work/as-user"
    chmod 755 "$work/as-user" "$work/alphablend"
    built=$program
    program=$work/as-user
    start_program "$sway_folder" -u DISPLAY "${on_sway[@]}"
    program=$built
    expect "sway" main_thread_busy "frames are drawn"
    # The keyboard lingers a little around the key: SDL 2 was seen to crash on the keymap of
    # a keyboard that goes at once (wtype -k F3 alone, about one run in three).
    "${as_user[@]}" env "${on_sway[@]}" wtype -s 200 -k F3 -s 200
    # Kept through three looks in a row, the virtual keyboard gone.
    if main_thread_busy && main_thread_busy && main_thread_busy; then
      pass "sway: a key from a virtual keyboard that then went: frames are still drawn"
    else
      fail "sway: a key from a virtual keyboard that then went: the program stopped drawing"
    fi
    # Each wtype's keyboard lingers a little, so that the key comes after the program has
    # taken the keyboard; pressed again until the program ends.
    escaped() {
      "${as_user[@]}" env "${on_sway[@]}" wtype -s 200 -k Escape -s 200
      ! running
    }
    if wait_for 10 escaped && wait_program 0 && [[ $exit_code == 0 ]]; then
      pass "sway: Escape from a virtual keyboard ends the program with exit code 0"
    else
      fail "sway: Escape from a virtual keyboard: still running or exit code $exit_code ($sway_folder/stderr)"
      stop_program
    fi
  else
    fail "sway did not start (see $work/helpers.log)"
  fi
  stop_helpers
fi

# ---- A window manager: the focus the user gives another window stays there.
use_screen 640 480
start_helper openbox
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
if wait_for 10 wm_running; then
  ends_promptly "openbox"
  program_args=(--window)
  ends_promptly "openbox, --window"
  program_args=()
  managed=$(new_folder openbox)
  start_demo "$managed"
  expect "openbox" animating "frames are drawn"
  if xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; then
    pass "openbox: the window is in the full-screen state"
  else
    fail "openbox: the window's state: $(xprop -id "$window" _NET_WM_STATE)"
  fi
  open_other_window
  xdotool windowactivate --sync "$other" 2>/dev/null || xdotool windowfocus "$other"
  expect "openbox, another window chosen" paused "the program is paused"
  # Kept through three pairs of screenshots in a row.
  kept() { [[ $(xdotool getwindowfocus) == "$other" ]] && paused; }
  if kept && kept && kept; then pass "openbox: the other window keeps the focus, the program stays paused"; else
    fail "openbox: the focus went to $(xdotool getwindowfocus), not $other ($shot)"
  fi
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  expect "openbox, the program chosen again" animating "it draws again"
  end_with_escape "openbox" "$managed"
  managed_closed=$(new_folder openbox-windowclose)
  start_demo "$managed_closed"
  expect "openbox, window destroyed" animating "frames are drawn"
  xdotool windowclose "$window"
  ended_with_line "openbox: its window destroyed by another program" "$managed_closed" "$destroyed_line"
else
  fail "openbox did not start (see $work/helpers.log)"
fi
stop_xvfb

if ((failures > 0)); then
  echo "$failures check(s) failed; screenshots and program output in $work"
  exit 1
fi
echo "all checks passed"
