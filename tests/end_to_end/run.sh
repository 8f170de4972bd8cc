#!/usr/bin/env bash
# The built program under a private X server, driven like a person would drive it:
# it draws the logo over the background with the logo's white field removed, writes
# the yellow text, answers the method and colour-key keys, titles its window, stops
# drawing while switched away (a window closed over it then leaves its picture whole)
# and draws again on return, ends with exit code 0 on Escape, shows its start-up failure
# box when a bitmap is missing and closes it on Return with no window manager to give
# it the focus, and reports a missing display on standard error in its own words. On
# larger screens, with no window manager (1280 x 1024) and with one (openbox, 1920 x
# 1080), the picture fills the screen with its aspect kept, centred between black bars;
# on Wayland (weston nested in the X server) it draws, takes keys and ends on Escape.
# Prints PASS or FAIL per check; the exit code is 1 when any check failed.
#
# Usage: run.sh <program> <folder holding qz_logo.bmp and qz_bkgrnd.bmp>
# With SCREENSHOT set, a frame of the 50/50 blend is saved to that file.
set -euo pipefail

tools=(Xvfb xdotool import convert setsid openbox weston xmessage)
source "$(dirname "${BASH_SOURCE[0]}")/arguments.sh" "$@"

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# ---- A normal run at 640 x 480, no window manager: the picture, the text, the title,
# the keys, switching away and back, Escape.
use_screen 640 480
run=$(new_folder run)
start_program "$run"
if timeout 15 xdotool search --sync --onlyvisible --pid "$program_pid" >/dev/null 2>&1; then
  pass "the program's window is on the screen"
else
  fail "no window of the program appeared within 15 s"
fi
window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1 || true)
title=$(xdotool getwindowname "$window" 2>/dev/null || true)
if [[ $title == "Alpha Blending" ]]; then pass "the window's title is Alpha Blending"; else
  fail "the window's title is '$title'"
fi
picture_checks "640 x 480"

previous=$method1
if press F2 method2; then
  pass "F2: the method line changed"
  # The 50/50 blend's frame, the same at every level, is the picture README.md shows, taken
  # once the frame-rate line gives a whole second of frames (the first one counts start-up).
  if [[ -n ${SCREENSHOT:-} ]]; then
    sleep 2.5
    screenshot readme
    cp "$shot" "$SCREENSHOT"
  fi
  changed=$(differing_pixels "$method1" "$current" "$logo_area")
  if ((changed > 1000)); then
    pass "F2: the logo area differs from method 1 ($changed pixels)"
  else
    fail "F2: the logo area matches method 1 but for $changed pixels ($current)"
  fi
  # The fast 50/50 blend keeps the white field out under key 0xFFFF (F6, the start-up
  # setting) and blends it under key 0xFFFE (F7).
  if check_points "$current" field >/dev/null; then
    pass "F2 with key 0xFFFF: the white field shows the background"
  else
    fail "F2 with key 0xFFFF: $(check_points "$current" field) ($current)"
  fi
  field_blended() {
    screenshot method2-F7
    keyed=$shot
    ! check_points "$keyed" field >/dev/null
  }
  field_kept() {
    screenshot method2-F6
    unkeyed=$shot
    check_points "$unkeyed" field >/dev/null
  }
  xdotool key F7
  if wait_for 5 field_blended; then
    pass "F7: the white field is blended in"
  else
    fail "F7: the white field still shows the background unchanged ($keyed)"
  fi
  xdotool key F6
  if wait_for 5 field_kept; then
    pass "F6: the white field is left out again"
  else
    fail "F6: $(check_points "$unkeyed" field) ($unkeyed)"
  fi
  previous=$unkeyed
else
  fail "F2: the method line did not change within 5 s ($current)"
fi

for method in 3 4 5; do
  if press "F$method" "method$method"; then
    pass "F$method: the method line changed"
    previous=$current
  elif ((method == 5)) && ! grep -qw mmx /proc/cpuinfo; then
    pass "F5 without MMX: the picture stays frozen"
  else
    fail "F$method: the method line did not change within 5 s ($current)"
  fi
done

xdotool key F1
if wait_for 5 method1_shown; then
  pass "F1: method 1 is back"
else
  fail "F1: $(method1_mismatch)"
fi

# Switching away (the focus goes to the root window) stops the frames and, in exclusive
# mode, loses the display's surfaces; coming back restores them and the frames go on.
root=$(xdotool search --maxdepth 0 --name '' | head -n 1)
previous=$method1
press F3 method3-again || true  # an animated method, so that drawn frames show
timeout 5 xdotool windowfocus "$root" || true
if stable_screenshot inactive; then
  inactive=$shot
  sleep 1  # no frame may come in this second
  screenshot inactive-later
  frozen=$(differing_pixels "$inactive" "$shot" 640x480+0+0)
  if running && ((frozen == 0)); then
    pass "switched away: no frame is drawn"
  else
    fail "switched away: the screen still changes ($frozen pixels, $shot)"
  fi
else
  fail "switched away: the screen kept changing for 10 s ($shot)"
fi
inactive=$shot

# A window mapped over the inactive program and closed again leaves its picture whole.
cover="300x120+170+180"
start_helper xmessage -geometry "$cover" -bg red "over the demo"
covered() {
  screenshot covered
  (($(differing_pixels "$inactive" "$shot" "$cover") > 1000))
}
uncovered() {
  screenshot uncovered
  (($(differing_pixels "$inactive" "$shot" 640x480+0+0) == 0))
}
if wait_for 5 covered; then
  stop_helpers
  if wait_for 5 uncovered; then
    pass "switched away: a window closed over the program leaves its picture"
  else
    fail "switched away: the picture is not whole after a window over it closed ($shot)"
  fi
else
  fail "no covering window appeared ($shot)"
  stop_helpers
fi

animating() {
  screenshot active-again
  local changed
  changed=$(differing_pixels "$inactive" "$shot" "$logo_area")
  ((changed > 0))
}
timeout 5 xdotool windowfocus --sync "$window" || true
if wait_for 5 animating; then
  pass "back again: frames are drawn again"
else
  fail "back again: the screen stays as it was ($shot)"
fi
xdotool key F1
if wait_for 5 method1_shown; then
  pass "back again: method 1 draws the logo over the background"
else
  fail "back again: $(method1_mismatch)"
fi
end_with_escape "640 x 480" "$run"
stderr_clean "640 x 480" "$run"

# ---- A missing background: the failure box, closed with Return. No window manager gives
# it the focus; the program does.
missing="$work/missing-background"
mkdir "$missing"
cp "$bitmaps/qz_logo.bmp" "$missing"
start_program "$missing"
if wait_for 10 find_box >/dev/null; then
  screenshot failure-box
  pass "the failure box appears"
  if grep -q "DDLoadBitmap FAILED" "$missing/stderr"; then
    pass "standard error names DDLoadBitmap FAILED"
  else
    fail "standard error lacks DDLoadBitmap FAILED ($missing/stderr)"
  fi
  box=$(find_box)
  box_focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$box" ]]; }
  wait_for 5 box_focused || true  # the program gives it the focus; Return shows whether it did
  xdotool key Return
else
  screenshot no-box
  fail "no failure box within 10 s ($shot)"
fi
if wait_program 10; then
  if [[ $exit_code == 0 ]]; then pass "Return closes the failure box; the exit code is 0"; else
    fail "after the failure box the exit code is $exit_code"
  fi
else
  fail "still running 10 s after Return on the failure box"
  stop_program
fi

# ---- The same box closed with Escape, which its one button answers too. Escape is sent
# until the program ends, as the box may take a moment to take keys.
exit_code=""
start_program "$missing"
escape_ends() { xdotool key Escape; ! running; }
if wait_for 10 find_box >/dev/null && wait_for 10 escape_ends && wait_program 1 && [[ $exit_code == 0 ]]; then
  pass "Escape closes the failure box; the exit code is 0"
else
  fail "Escape did not close the failure box with exit code 0 (exit code '$exit_code')"
  stop_program
fi

# ---- Wayland: weston nested in the X server with its x11 backend, so the session has a
# seat; the program sees no X display.
runtime="$work/xdg-runtime"
mkdir -m 700 "$runtime"
if start_nested_weston "$runtime" alphablend-e2e; then
  wayland=$(new_folder wayland)
  start_program "$wayland" -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=alphablend-e2e
  picture_checks "Wayland"
  timeout 5 xdotool search --sync --onlyvisible --name "Weston Compositor" windowfocus --sync %1 >/dev/null 2>&1 || true
  previous=$method1
  if press F2 wayland-method2; then pass "Wayland: F2: the method line changed"; else
    fail "Wayland: F2: the method line did not change within 5 s ($current)"
  fi
  end_with_escape "Wayland" "$wayland"
  stderr_clean "Wayland" "$wayland"
else
  fail "Wayland: weston did not start (see $work/helpers.log)"
fi
stop_helpers

# ---- Larger screens: with no window manager and with one, the picture fills the screen.
use_screen 1280 1024
scaled=$(new_folder screen-1280x1024)
start_program "$scaled"
picture_checks "1280 x 1024, no window manager"
end_with_escape "1280 x 1024, no window manager" "$scaled"

use_screen 1920 1080
if start_openbox; then
  managed=$(new_folder screen-1920x1080-openbox)
  start_program "$managed"
  picture_checks "1920 x 1080, openbox"
  end_with_escape "1920 x 1080, openbox" "$managed"
else
  fail "openbox did not start (see $work/helpers.log)"
fi
stop_xvfb

# ---- No display at all: the program says so in its own words.
nodisplay=$(new_folder no-display)
unset DISPLAY
started=$SECONDS
start_program "$nodisplay"
if wait_program 10; then
  if grep -q "DirectDrawCreate FAILED" "$nodisplay/stderr" && [[ $exit_code == 0 ]]; then
    pass "without a display: DirectDrawCreate FAILED, exit code 0, in $((SECONDS - started)) s"
  else
    fail "without a display: exit code $exit_code, standard error: $(tr '\n' ' ' <"$nodisplay/stderr")"
  fi
  first=$(head -n 1 "$nodisplay/stderr")
  if [[ $first == "sdl host: "* ]]; then pass "without a display: standard error starts with the program's own line"; else
    fail "without a display: standard error starts with '$first'"
  fi
else
  fail "without a display the program still runs after 10 s"
  stop_program
fi

if ((failures > 0)); then
  echo "$failures check(s) failed; screenshots and program output in $work"
  exit 1
fi
echo "all checks passed"
