#!/usr/bin/env bash
# The start-up failure box (a folder without qz_logo.bmp) under a private X server with
# no window manager, and on Wayland (weston nested in that X server): the box appears with
# its text, waits for the user, and Return, Escape and a click on its OK button close it with exit
# code 0 (on X11 a click beside OK leaves it up, and covered and uncovered it is whole
# again); so do SIGTERM, SIGINT, SIGHUP and SIGQUIT while it is up, and closing it from
# the window manager (openbox); destroyed by another program (bare and under openbox) it
# ends the program within a second with exit code 0 and a line saying so, and unmapped by
# another program on a bare X server it is closed, a line saying so; when SIGKILL ends the program the box goes with it,
# leaving no process behind. With no process or thread to spare (ulimit -u 1, as an
# ordinary user) and with little address space (ulimit -v, the least this SDL opens its X11
# display in, found first) the box still shows, takes the keyboard focus itself, and Return
# or SIGTERM closes it with exit code 0; with less, the failure says that memory ran out. A fake zenity
# first in PATH never runs. Prints PASS or FAIL per check (SKIP where a case cannot be
# set up); the exit code is 1 when any check failed.
#
# Usage: failure_box.sh <program> <folder holding qz_logo.bmp and qz_bkgrnd.bmp>
set -euo pipefail

tools=(Xvfb xdotool import convert setsid ps pgrep weston openbox xprop xwininfo)
source "$(dirname "${BASH_SOURCE[0]}")/arguments.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

use_screen 640 480

# A folder an ordinary user can read and write, holding the program and no logo, so
# start-up fails at DDLoadBitmap.
chmod o+x "$work"
scratch="$work/scratch"
mkdir -m 755 "$scratch"
cp "$program" "$scratch/alphablend"
# A launcher that runs the program with the shell limits given in LIMITS, as the user
# nobody when this runs as root (root is not held to ulimit -u). The process stays the
# program's own through each exec.
launcher="$scratch/limited"
cat >"$launcher" <<'LAUNCH'
#!/bin/bash
[ "$(id -u)" = 0 ] && exec setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all "$0" "$@"
eval "$LIMITS"  # then no new process: the lines below start none
exec "${0%/*}/alphablend"
LAUNCH
chmod 755 "$launcher"
limits_skipped=""
if [[ $(id -u) == 0 ]] && ! { command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; }; then
  limits_skipped="running as root without setpriv or the user nobody: the limited cases need an ordinary user"
elif ldd "$program" | grep -q libasan; then
  limits_skipped="a sanitized program starts under no address-space limit, and its leak checker needs a thread at exit"
fi

# A zenity first in PATH that leaves a mark when it runs, for every run below.
fake_bin="$work/fake-bin"
marks="$work/marks"
mkdir -m 755 "$fake_bin"
mkdir -m 777 "$marks"
printf '#!/bin/sh\ntouch %q/zenity-ran\n' "$marks" >"$fake_bin/zenity"
chmod 755 "$fake_bin/zenity"

# The colour of the OK button's face as the screen shows it.
button_face=$(shown_as_16bit 200 216 240)

# The session the box is on: "x11" (the X server, no window manager) or "wayland"; the
# program's environment for it in $session_env.
session=x11
session_env=()

# ok_button <image>: prints the screen position of the centre of the OK button, from the
# pixels of its face; false when the image shows none.
ok_button() {
  pixels "$1" | awk -v w="$screen_w" -v face="$button_face" '
    BEGIN { split(face, f, " ") }
    function near(a, b) { return a - b <= 2 && b - a <= 2 }
    near($1, f[1]) && near($2, f[2]) && near($3, f[3]) {
      x = (NR - 1) % w; y = int((NR - 1) / w); n++
      if (n == 1 || x < x0) x0 = x; if (n == 1 || x > x1) x1 = x
      if (n == 1 || y < y0) y0 = y; if (n == 1 || y > y1) y1 = y
    }
    END { if (n < 1000) exit 1; print int((x0 + x1) / 2), int((y0 + y1) / 2) }'
}

# text_inked <image>: the box's text line, between its title and its OK button, holds the
# message's black ink (its middle 200 pixels at least 50 of them).
text_inked() {
  local x y
  read -r x y < <(ok_button "$1") || return 1
  (($(count_colour "$1" "200x16+$((x - 100))+$((y - 13 - 20 - 16))" 0 0 0) >= 50))
}

# box_shown: the box is on the screen and can take keys. On X11 its window is mapped and
# has the keyboard focus, which the program gives it; on Wayland a screenshot shows its
# button (weston gives a new window the focus).
box_shown() {
  if [[ $session == x11 ]]; then
    box=$(find_box) && [[ $(xdotool getwindowfocus 2>/dev/null) == "$box" ]]
  else
    screenshot box-shown
    ok_button "$shot" >/dev/null
  fi
}

# box_run <name> [env assignments...]: starts the program as set in $program in a new
# folder without the logo and waits for the box; false when none appears. Checks that the
# box waits for the user: the program still runs once the box's picture has settled.
box_run() {
  local name="$session: $1"
  shift
  folder="$work/$(tr -c 'a-zA-Z0-9\n' - <<<"$name")"
  mkdir -m 777 "$folder"
  cp "$bitmaps/qz_bkgrnd.bmp" "$folder"
  chmod 644 "$folder/qz_bkgrnd.bmp"
  # On a bare X server the pointer away from where the box comes: the keyboard would
  # follow it into the box, which must take the focus itself. On Wayland the pointer where
  # the box comes, so that the box's cursor is set and drawn (by a thread of SDL's own, in
  # SDL 3) as the keys come.
  if [[ $session == x11 ]]; then xdotool mousemove 0 0; else xdotool mousemove $((screen_w / 2)) $((screen_h / 4)); fi
  start_program "$folder" "${session_env[@]}" PATH="$fake_bin:$PATH" "$@"
  if wait_for 10 box_shown; then
    note_box_groups >/dev/null
    if stable_screenshot "$(basename "$folder")-box" && running; then
      pass "$name: the failure box appears and waits for the user"
      text_inked "$shot" || fail "$name: the box shows no text ($shot)"
      return 0
    fi
    fail "$name: the failure box did not stay up ($shot)"
    stop_program
    return 1
  fi
  screenshot "$(basename "$folder")-no-box"
  if running; then
    fail "$name: no failure box that takes keys within 10 s, still running ($shot, $folder/stderr)"
    stop_program
  else
    wait_program 0 || true
    fail "$name: no failure box; the program ended with exit code $exit_code ($folder/stderr)"
  fi
  return 1
}

# box_gone: the box is off the screen and no process is left in the box's process group.
box_gone() {
  local group
  if [[ $session == x11 ]]; then
    ! xdotool getwindowname "$box" >/dev/null 2>&1 || return 1
  else
    screenshot box-gone
    ! ok_button "$shot" >/dev/null || return 1
  fi
  for group in "${box_groups[@]}"; do ! kill -0 -- "-$group" 2>/dev/null || return 1; done
}

# ends_with <code> <name> <what>: the program ends within 5 s with that exit code and the
# box is gone with its processes. Whatever the program's or the box's process group left
# (in a failed case) is ended after.
ends_with() {
  local group=$program_pid  # start_program made it the leader of a group of its own
  if ! wait_program 5; then
    fail "$session: $2: $3: still running after 5 s"
    stop_program
  elif [[ $exit_code != "$1" ]]; then
    fail "$session: $2: $3: exit code $exit_code (standard error: $(tr '\n' ' ' <"$folder/stderr"))"
  elif wait_for 5 box_gone; then
    pass "$session: $2: $3 ends the program with exit code $1 and the box goes with its processes"
  else
    fail "$session: $2: $3: exit code $1, but the box or a process of its group is still there ($shot; $(IFS=,; pgrep -a -g "${box_groups[*]:-0}" | tr '\n' ' '))"
  fi
  kill -KILL -- "-$group" 2>/dev/null || true
  end_box_groups
}

# click_ok: clicks on the OK button where the screen shows it until the program ends (20 s
# at most), the pointer moved by a pixel each time: a nested weston gives the pointer to a
# new window only a while after it is shown (its animation), and on a motion.
click_ok() {
  local x y dx=0
  screenshot click
  read -r x y < <(ok_button "$shot") || return 0
  clicked_away() {
    dx=$((1 - dx))
    xdotool mousemove $((x + dx)) "$y" click 1
    ! running
  }
  wait_for 20 clicked_away || true
}

# click_in_box_then_return: the focus given to the root window, a click on the box's face
# beside its button, then Return: where no window manager gives a clicked window the
# focus, the box takes it.
click_in_box_then_return() {
  local x y
  xdotool windowfocus "$(xdotool search --maxdepth 0 --name '' | head -n 1)"
  screenshot click-face
  read -r x y < <(ok_button "$shot") || return 0
  xdotool mousemove $((x - 70)) "$y" click 1
  box_focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$box" ]]; }
  wait_for 5 box_focused || true
  xdotool key Return
}

# click_beside_ok_covered_then_ok: a click on the box's face beside OK, then a window
# mapped over the box and taken away again: the box is whole again on the screen and still
# up (the click came before the exposure the box drew again for); then a click on OK.
click_beside_ok_covered_then_ok() {
  local x y before geometry
  before=$shot
  read -r x y < <(ok_button "$before") || return 0
  geometry=$(xwininfo -id "$box" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print w "x" h "+" x "+" y }')
  xdotool mousemove $((x - 70)) "$y" click 1
  start_helper xmessage -geometry "${geometry%%+*}+${geometry#*+}" -name cover "over the box"
  timeout 5 xdotool search --sync --onlyvisible --classname '^cover$' >/dev/null 2>&1 || true
  stop_helpers
  box_whole() {
    screenshot uncovered
    (($(differing_pixels "$before" "$shot" "$geometry") == 0))
  }
  if wait_for 5 box_whole; then pass "$session: the box covered and uncovered is whole again"; else
    fail "$session: the box covered and uncovered is not whole again ($shot)"
  fi
  if running && find_box >/dev/null; then pass "$session: a click beside OK leaves the box up"; else
    fail "$session: a click beside OK closed the box"
  fi
  click_ok
}

# The endings, each on a box of its own: what the user or another program does, the exit
# code the program ends with, and the one session it is for, where it is not for both.
endings=(
  "Return|xdotool key Return|0"
  "Escape|xdotool key Escape|0"
  "a click on OK|click_ok|0"
  "a click into the box after the focus went away, then Return|click_in_box_then_return|0|x11"
  "a click beside OK, a window over the box, then a click on OK|click_beside_ok_covered_then_ok|0|x11"
  "SIGTERM|kill -TERM \$program_pid|0"
  "SIGINT|kill -INT \$program_pid|0"
  "SIGHUP|kill -HUP \$program_pid|0"
  "SIGQUIT|kill -QUIT \$program_pid|0"
  "SIGKILL|kill -KILL \$program_pid|137"  # cannot be caught: the box must still go
)
# With little address space no thread can be made for the box either (its X11 focus
# included). How little depends on the SDL the program runs on (an SDL 2 that is SDL 3
# underneath maps a few MB more), so the least in which it opens its X11 display is found
# first, by halving, and the cases run with 1000 kB more than that; a run with the most
# found too little says that memory ran out. SDL's Wayland windows need EGL, which wants
# far more: there the limit is not tried.
limited_cases=("no process to spare|ulimit -u 1")

# display_opens <kB>: run with that much address space, the program gets past opening its
# display: its failure line is a later step's.
display_opens() {
  folder="$work/address-space-$1"
  mkdir -p -m 777 "$folder"
  start_program "$folder" LIMITS="ulimit -v $1"
  has_failure_line() { grep -q '^Alpha Blending: ' "$folder/stderr" || ! running; }
  wait_for 10 has_failure_line || true
  stop_program
  grep -q '^Alpha Blending: ' "$folder/stderr" &&
    ! grep -q -e 'SetDisplayMode FAILED' -e 'DirectDrawCreate FAILED' "$folder/stderr"
}

# find_address_space: adds the little-address-space case, with the least address space
# the display opens in, found with the launcher in $program.
find_address_space() {
  local low=16000 high=1048576 middle
  if ! display_opens $high; then
    fail "$session: no display opens even with $high kB of address space ($folder/stderr)"
    return
  fi
  while ((high - low > 500)); do
    middle=$(((low + high) / 2))
    if display_opens $middle; then high=$middle; else low=$middle; fi
  done
  echo "the display opens with $high kB of address space, not with $low kB"
  display_opens $low || true
  if grep -q 'there is not enough memory' "$folder/stderr"; then
    pass "$session: with $low kB of address space the failure says that memory ran out"
  else
    fail "$session: with $low kB of address space: $(tr '\n' ' ' <"$folder/stderr")"
  fi
  limited_cases+=("little address space|ulimit -v $((high + 1000))")
}

# box_destroyed <where>: another program destroys the box ($box): the program ends within a
# second with exit code 0 and a line saying so, and the box's processes are gone.
destroyed_line="sdl host: the message box was destroyed by another program; ending as if it were closed"
box_destroyed() {
  xdotool windowclose "$box"
  if ! ended_within 1000; then
    fail "$1: the box destroyed by another program: still running 1 s after"
    stop_program
  elif [[ $exit_code == 0 ]] && grep -qxF "$destroyed_line" "$folder/stderr" && wait_for 5 box_gone; then
    pass "$1: the box destroyed by another program ends it with exit code 0, the line and no process left"
  else
    fail "$1: the box destroyed by another program: exit code $exit_code, standard error: $(tr '\n' ' ' <"$folder/stderr")"
  fi
  end_box_groups
}

run_cases() {
  local ending what action code only case name limit
  rm -f "$marks/zenity-ran"
  for ending in "${endings[@]}"; do
    IFS='|' read -r what action code only <<<"$ending"
    [[ -z $only || $only == "$session" ]] || continue
    if box_run "$what"; then
      eval "$action"
      ends_with "$code" "$what" "$what"
    fi
  done
  if [[ $session == x11 ]]; then
    box_run "destroyed by another program" && box_destroyed "$session"
    if box_run "unmapped by another program"; then
      xdotool windowunmap "$box"
      ends_with 0 "unmapped by another program" "unmapping it"
      grep -q "^sdl host: the message box was unmapped by another program; closing it$" "$folder/stderr" ||
        fail "$session: the box unmapped by another program: no line says so"
    fi
  fi
  if [[ -z $limits_skipped ]]; then
    local plain=$program
    program=$launcher
    [[ $session != x11 ]] || find_address_space
    for case in "${limited_cases[@]}"; do
      name=${case%%|*} limit=${case#*|}
      [[ $session == x11 || $limit != "ulimit -v"* ]] || continue
      if box_run "$name, Return" LIMITS="$limit"; then
        xdotool key Return
        ends_with 0 "$name ($limit)" "Return"
      fi
      if box_run "$name, SIGTERM" LIMITS="$limit"; then
        kill -TERM "$program_pid"
        ends_with 0 "$name ($limit)" "SIGTERM while the box is up"
      fi
    done
    program=$plain
  else
    echo "SKIP: $limits_skipped"
  fi
  if [[ ! -e $marks/zenity-ran ]]; then pass "$session: the zenity first in PATH never ran"; else
    fail "$session: the zenity first in PATH ran"
  fi
}

run_cases

# ---- Closed from the window manager: a click on the close button of openbox's frame,
# at the right end of the title bar above the window.
if start_openbox; then
  # The active window titled Alpha Blending, smaller than the screen (the program's own
  # window, gone before the box comes, covers it).
  managed_box_shown() {
    local WIDTH=0
    box=$(xdotool getactivewindow 2>/dev/null) && [[ $(xdotool getwindowname "$box" 2>/dev/null) == "Alpha Blending" ]] &&
      eval "$(xdotool getwindowgeometry --shell "$box" 2>/dev/null | grep '^WIDTH=')" && ((WIDTH > 0 && WIDTH < screen_w))
  }
  folder="$work/x11-closed"
  mkdir "$folder"
  cp "$bitmaps/qz_bkgrnd.bmp" "$folder"
  start_program "$folder" PATH="$fake_bin:$PATH"
  if wait_for 10 managed_box_shown; then
    screenshot openbox-box
    note_box_groups >/dev/null
    read -r _ right top _ < <(xprop -id "$box" _NET_FRAME_EXTENTS | tr -dc '0-9 \n' | tr -s ' ')
    # xwininfo tells where the window is on the screen (xdotool adds the frame's offset).
    x=$(xwininfo -id "$box" | awk '/Absolute upper-left X/ { print $NF }')
    y=$(xwininfo -id "$box" | awk '/Absolute upper-left Y/ { print $NF }')
    width=$(xwininfo -id "$box" | awk '/Width:/ { print $NF }')
    xdotool mousemove $((x + width + right - 12)) $((y - top / 2)) click 1
    ends_with 0 "openbox" "the close button"
  else
    fail "openbox: no active failure box within 10 s"
    stop_program
  fi
  folder="$work/x11-destroyed-openbox"
  mkdir "$folder"
  cp "$bitmaps/qz_bkgrnd.bmp" "$folder"
  start_program "$folder" PATH="$fake_bin:$PATH"
  if wait_for 10 managed_box_shown; then
    note_box_groups >/dev/null
    box_destroyed "openbox"
  else
    fail "openbox: no active failure box within 10 s"
    stop_program
  fi
else
  fail "openbox did not start (see $work/helpers.log)"
fi
stop_helpers

# ---- The same on Wayland. The runtime folder and the socket are open to the user nobody,
# whom the limited cases run as. Weston shows no panel, whose launcher a click that weston
# takes before it sees the pointer move would hit.
runtime="$work/xdg-runtime"
mkdir -m 711 "$runtime"
printf '[shell]\npanel-position=none\n' >"$work/weston.ini"
# Weston's x11 backend moves its pointer by as much as the X pointer moves, and puts it
# where the X pointer is only when it sees the X pointer enter its window. Started under
# the X pointer it sometimes does not: its pointer stays at (0, 0), apart from the X
# pointer for good, and every click lands beside the box. Both pointers stop at the
# screen's edges, so the X pointer taken to one corner and then to the other brings
# weston's to the same place. weston_pointer_follows does that and rests the pointer where
# the boxes come; true when a screenshot shows weston's sprite (its black outline) there.
weston_pointer_follows() {
  local x=$((screen_w / 2)) y=$((screen_h / 4))
  xdotool mousemove $((screen_w - 1)) $((screen_h - 1)) mousemove 0 0 mousemove "$x" "$y"
  screenshot weston-pointer
  (($(count_colour "$shot" "32x32+$((x - 8))+$((y - 8))" 0 0 0) >= 10))
}
if start_nested_weston "$runtime" alphablend-box --config="$work/weston.ini"; then
  chmod 777 "$runtime/alphablend-box"
  timeout 5 xdotool search --sync --onlyvisible --name "Weston Compositor" windowfocus --sync %1 >/dev/null 2>&1 || true
  session=wayland
  session_env=(-u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=alphablend-box)
  wait_for 20 weston_pointer_follows || fail "Wayland: weston's pointer does not follow the X pointer ($shot)"
  run_cases
else
  fail "Wayland: weston did not start (see $work/helpers.log)"
fi
stop_xvfb

if ((failures > 0)); then
  echo "$failures check(s) failed; screenshots and program output in $work"
  exit 1
fi
echo "all checks passed"
