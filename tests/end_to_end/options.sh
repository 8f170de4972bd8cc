#!/usr/bin/env bash
# What the command line's options do to the built program, under private X servers:
# --pictures naming a folder that is not there ends start-up as a missing picture does (the
# failure box "DDLoadBitmap FAILED", closed with Return, exit code 0), standard error naming
# that folder, although the current folder holds both pictures; --method 3 --seconds 3
# shows the generic method's text, as F3 does, and ends by itself with exit code 0, not
# before 3 s; --window under openbox is a decorated 640 x 480 window titled "Alpha
# Blending" showing the frame scaled into it, and after a resize; grown, it shows black
# where it grew until its next frame, not white; it is never smaller than 640 x 480; with another window
# focused it goes on drawing, also after a resize, minimised it pauses, restored it draws again.
# Prints PASS or FAIL per check; the exit code is 1 when any check failed.
#
# Usage: options.sh <program> <folder holding qz_logo.bmp and qz_bkgrnd.bmp>
set -euo pipefail

tools=(Xvfb xdotool import convert setsid openbox xprop xmessage xwininfo)
source "$(dirname "${BASH_SOURCE[0]}")/arguments.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# ---- --pictures naming a missing folder, the pictures in the current folder.
use_screen 640 480
missing=$(new_folder missing-folder)
program_args=(--pictures "$work/no-such-folder")
start_program "$missing"
if box_closed_by_return "--pictures with a missing folder"; then
  expected="cannot use qz_logo.bmp in $work/no-such-folder: there is no such folder
Alpha Blending: DDLoadBitmap FAILED"
  if [[ $exit_code == 0 && $(cat "$missing/stderr") == "$expected" ]]; then
    pass "--pictures with a missing folder: the failure box, exit code 0, standard error names the folder"
  else
    fail "--pictures with a missing folder: exit code $exit_code, standard error: $(tr '\n' '|' <"$missing/stderr")"
  fi
fi

# ---- --method 3 --seconds 3: the method line F3 gives, and an end by itself.
pressed=$(new_folder pressed)
program_args=()
start_program "$pressed"
if wait_for 10 method1_shown; then
  previous=$method1
  press F3 pressed-F3 || fail "F3: the method line did not change within 5 s"
  generic=$current
else
  fail "no picture of method 1 to press F3 on: $(method1_mismatch)"
  generic=""
fi
end_with_escape "a run with F3 pressed" "$pressed"

timed=$(new_folder timed)
program_args=(--method 3 --seconds 3)
started=$SECONDS
start_program "$timed"
timed_shows_generic() {
  screenshot method3-option
  [[ -n $generic ]] && (($(differing_pixels "$generic" "$shot" "$text_band") == 0))
}
if wait_for 3 timed_shows_generic; then
  pass "--method 3: the method line is the one F3 gives"
else
  fail "--method 3: the method line differs from the one F3 gives ($shot, $generic)"
fi
if wait_program 15; then
  if [[ $exit_code == 0 ]] && ((SECONDS - started >= 3)); then
    pass "--seconds 3: the program ended by itself after $((SECONDS - started)) s with exit code 0"
  else
    fail "--seconds 3: exit code $exit_code after $((SECONDS - started)) s (standard error: $timed/stderr)"
  fi
  stderr_clean "--seconds 3" "$timed"
else
  fail "--seconds 3: still running after 15 s"
  stop_program
fi
stop_xvfb

# ---- --window under a window manager: a 1024 x 768 screen, the window smaller than it.
use_screen 1024 768
start_helper openbox
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 10 wm_running || fail "openbox did not start (see $work/helpers.log)"
windowed=$(new_folder window)
program_args=(--window)
start_program "$windowed"
window=""
found_window() {
  window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1) && [[ -n $window ]]
}
wait_for 15 found_window || fail "--window: no window of the program appeared within 15 s"

# window_place: the window's place and size on the screen (win_x, win_y, win_w, win_h),
# and the picture's placement within it, as large as fits with its aspect kept, centred.
# (xwininfo, as xdotool counts a reparented window's place from its frame.)
window_place() {
  read -r win_x win_y win_w win_h < <(xwininfo -id "$window" | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print x, y, w, h }')
  set_screen "$win_w" "$win_h"
  screen_w=1024 screen_h=768
  place_x=$((place_x + win_x)) place_y=$((place_y + win_y))
}
# window_sized <w> <h>: the window has that size.
window_sized() {
  window_place
  ((win_w == $1 && win_h == $2))
}
# window_checks <where>: method 1's picture scaled into the window, black bars beside it.
window_checks() {
  if wait_for 10 method1_shown; then
    pass "$1: method 1's picture is the frame scaled into the window"
  else
    fail "$1: $(method1_mismatch)"
  fi
  if ((place_x > win_x)); then
    local black area=$(((place_x - win_x) * win_h))
    black=$(count_colour "$method1" "$((place_x - win_x))x${win_h}+${win_x}+${win_y}" 0 0 0)
    if ((black == area)); then pass "$1: the bar left of the picture is black"; else
      fail "$1: the bar left of the picture has $((area - black)) pixels that are not black ($method1)"
    fi
  fi
}

if [[ -n $window ]]; then
  if wait_for 5 window_sized 640 480; then pass "--window: the window is 640 x 480"; else
    fail "--window: the window is $win_w x $win_h"
  fi
  title=$(xdotool getwindowname "$window" 2>/dev/null || true)
  [[ $title == "Alpha Blending" ]] && pass "--window: the title is Alpha Blending" ||
    fail "--window: the title is '$title'"
  # The window manager's frame around it: a title bar above the window.
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
  top=$(cut -d, -f3 <<<"$extents" | tr -d ' ')
  if [[ -n $top ]] && ((top > 0)); then pass "--window: decorated (frame extents $extents)"; else
    fail "--window: no decoration (frame extents '$extents')"
  fi
  window_checks "--window at 640 x 480"

  xdotool windowsize "$window" 900 500
  if wait_for 5 window_sized 900 500; then
    window_checks "--window resized to 900 x 500"
  else
    fail "--window: the window did not take the size 900 x 500 (it is $win_w x $win_h)"
  fi

  # Grown while it cannot draw (stopped): where it grew the screen shows black, not white;
  # let go on, it shows the frame at the new size. Asked for less than 640 x 480, it stays
  # 640 x 480, its text readable.
  xdotool windowsize "$window" 640 480
  if wait_for 5 window_sized 640 480 && wait_for 10 method1_shown; then
    kill -STOP "$program_pid"
    xdotool windowsize "$window" 1000 700
    if wait_for 5 window_sized 1000 700; then
      screenshot grown
      white=$(count_colour "$shot" "360x220+$((win_x + 640))+$((win_y + 480))" 255 255 255)
      if ((white == 0)); then pass "--window grown: no white where it grew"; else
        fail "--window grown: $white white pixels where it grew ($shot)"
      fi
    else
      fail "--window: the window did not take the size 1000 x 700 (it is $win_w x $win_h)"
    fi
    kill -CONT "$program_pid"
    window_checks "--window grown to 1000 x 700"
  else
    fail "--window: no frame at 640 x 480 (the window is $win_w x $win_h)"
  fi
  xdotool windowsize "$window" 400 300
  if wait_for 5 window_sized 640 480; then pass "--window asked for 400 x 300: it stays 640 x 480"; else
    fail "--window asked for 400 x 300: it is $win_w x $win_h"
  fi

  # Another window takes the focus: the demo, still seen, goes on drawing (method 3 changes
  # the logo with every frame), also after a resize; minimised it pauses, its main thread
  # then sleeping for good, and restored it draws again.
  xdotool key F3
  xmessage -geometry -0-0 "beside the demo" >>"$work/helpers.log" 2>&1 &
  helper_pids+=($!)
  other_focused() { [[ $(xdotool getwindowfocus 2>/dev/null) != "$window" ]]; }
  window_changes() {
    window_place
    screenshot window-before
    local first=$shot
    screenshot window-after
    (($(differing_pixels "$first" "$shot" "${win_w}x${win_h}+${win_x}+${win_y}") > 0))
  }
  if wait_for 5 other_focused; then
    if wait_for 5 window_changes; then pass "--window: another window has the focus: frames keep coming"; else
      fail "--window: another window has the focus: no new frame ($shot)"
    fi
    xdotool windowsize "$window" 800 650
    if wait_for 5 window_sized 800 650 && wait_for 5 window_changes; then
      pass "--window: another window has the focus, resized to 800 x 650: frames keep coming"
    else
      fail "--window: another window has the focus, resized to 800 x 650 (it is $win_w x $win_h): no new frame ($shot)"
    fi
    xdotool windowminimize --sync "$window"
    if wait_for 5 main_thread_asleep; then pass "--window: minimised, the demo pauses"; else
      fail "--window: minimised, the demo still draws"
    fi
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowmap --sync "$window"
    if wait_for 5 window_changes; then pass "--window: restored, the demo draws again"; else
      fail "--window: restored, no new frame ($shot)"
    fi
  else
    fail "--window: another window did not take the focus"
  fi
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  end_with_escape "--window" "$windowed"
fi
stop_xvfb

exit $((failures > 0))
