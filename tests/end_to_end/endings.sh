#!/usr/bin/env bash
# How the built program comes back and how it ends, under private X servers. With no
# window manager it takes the keyboard focus itself: after another window that took the
# focus closes, when it is clicked, and when its window is mapped again (then Escape still
# ends it). With openbox the focus a user gives another window stays there. When the X
# server goes away under it (running, paused, while it takes its window down at a SIGTERM
# that reached both, or with its failure box up), or the Wayland compositor (running or
# paused), it ends within a second with exit code 0 and one line saying so. An empty or unusable XDG_RUNTIME_DIR and a WAYLAND_DISPLAY naming nothing
# leave only the program's own lines on standard error.
# Prints PASS or FAIL per check; the exit code is 1 when any check failed.
#
# Usage: endings.sh <program> <folder holding qz_logo.bmp and qz_bkgrnd.bmp>
set -euo pipefail

tools=(Xvfb xdotool import convert setsid openbox weston weston-flower xmessage xprop)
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

# ---- The X server goes away under the running program, the paused one, and its failure box.
running=$(new_folder x-gone-running)
start_demo "$running"
expect "X server going away, running" animating "frames are drawn"
stop_xvfb
ended_as_closed "X server gone under the running program" "$running"

use_screen 640 480
paused_run=$(new_folder x-gone-paused)
start_demo "$paused_run"
xdotool windowfocus "$(xdotool search --maxdepth 0 --name '' | head -n 1)"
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
elif [[ $exit_code == 0 ]] && ! grep -v "^$gone_line" "$together/stderr" | grep -q .; then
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
EOF
stop_xvfb

# ---- A window manager: the focus the user gives another window stays there.
use_screen 640 480
start_helper openbox
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
if wait_for 10 wm_running; then
  managed=$(new_folder openbox)
  start_demo "$managed"
  expect "openbox" animating "frames are drawn"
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
else
  fail "openbox did not start (see $work/helpers.log)"
fi
stop_xvfb

if ((failures > 0)); then
  echo "$failures check(s) failed; screenshots and program output in $work"
  exit 1
fi
echo "all checks passed"
