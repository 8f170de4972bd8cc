# What the end-to-end scripts share: private X servers, the program's process, screenshots
# and the checks of what the screen shows. Sourced by a script that has set `program` (the
# built program) and `bitmaps` (the folder holding qz_logo.bmp and qz_bkgrnd.bmp) and
# checked its tools; it sets up a scratch folder, $work, removed at exit when every check
# passed.

# SDL picks its video driver from these; the runs below choose the display themselves.
unset SDL_VIDEODRIVER WAYLAND_DISPLAY SDL_FRAMEBUFFER_ACCELERATION SDL_RENDER_DRIVER

work=$(mktemp -d "${TMPDIR:-/tmp}/alphablend-e2e.XXXXXX")
xvfb_pid=""
helper_pids=()  # a window manager, a compositor, a covering window
program_pid=""
exit_code=""
failures=0

box_groups=()  # process groups of message boxes the program forked (note_box_groups)

# Ends the program's process group (the program and what it started there) and the groups
# of its message boxes, which have groups of their own.
stop_program() {
  end_box_groups
  [[ -n $program_pid ]] || return 0
  kill -TERM -- "-$program_pid" 2>/dev/null || true
  for _ in {1..20}; do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

# note_box_groups: prints the process groups of the program's children that lead a group
# of their own (a message box's) and keeps them, so that stop_program ends them even after
# the program itself has gone.
note_box_groups() {
  local group
  for group in $(ps -o pgid= --ppid "$program_pid" 2>/dev/null | sort -u); do
    ((group != program_pid)) || continue
    box_groups+=("$group")
    echo "$group"
  done
}
end_box_groups() {
  local group
  note_box_groups >/dev/null
  for group in "${box_groups[@]}"; do kill -KILL -- "-$group" 2>/dev/null || true; done
  box_groups=()
}

# Ends what start_helper started.
stop_helpers() {
  local pid
  for pid in "${helper_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  helper_pids=()
}

# A server that takes SIGTERM just as it goes to sleep sleeps on until its next timer,
# minutes later: the signal is sent again every tenth of a second until the server has
# ended, and after 10 s it is killed.
stop_xvfb() {
  stop_helpers
  if [[ -n $xvfb_pid ]]; then
    for _ in {1..100}; do
      kill "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  xvfb_pid=""
}

cleanup() {
  local status=$?
  stop_program
  stop_xvfb
  if ((status == 0 && failures == 0)); then rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'failures=$((failures + 1)); exit 130' INT TERM HUP

pass() { echo "PASS: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# start_xvfb <width> <height>: ends the X server running, starts one of that size on a
# display number it picks itself (-displayfd), exports DISPLAY and sets the picture's
# placement. The server must be the one this script started: clients try the display's
# abstract socket first, a name shared by every server on this network, those in other
# chroots with a /tmp of their own too, so that socket must be among its open files (a
# server started with -displayfd writes no lock file to tell). Else it is ended and
# another is started.
start_xvfb() {
  local attempt n=""
  stop_xvfb
  set_screen "$1" "$2"
  for attempt in 1 2 3 4 5; do
    : >"$work/displayfd"
    Xvfb -displayfd 3 -screen 0 "$1x$2x24" -nolisten tcp -noreset 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    if wait_for 10 display_written && n=$(head -n 1 "$work/displayfd") && own_display "$n" &&
      DISPLAY=":$n" wait_for 10 xdotool getdisplaygeometry >/dev/null 2>&1 && own_display "$n"; then
      export DISPLAY=":$n"
      return 0
    fi
    echo "X server $xvfb_pid (attempt $attempt): display :$n is not its own" >>"$work/xvfb.log"
    stop_xvfb
  done
  return 1
}
# display_written: the X server has written its display number (or has ended).
display_written() { grep -q '^[0-9][0-9]*$' "$work/displayfd" || ! kill -0 "$xvfb_pid" 2>/dev/null; }
# own_display <n>: the X server started last listens on display <n>'s abstract socket.
own_display() {
  local inodes
  [[ $1 =~ ^[0-9]+$ ]] && kill -0 "$xvfb_pid" 2>/dev/null || return 1
  inodes=$(find "/proc/$xvfb_pid/fd" -lname 'socket:*' -printf '%l ' 2>/dev/null | tr -dc '0-9 ')
  awk -v path="@/tmp/.X11-unix/X$1" -v inodes="$inodes" '
    BEGIN { n = split(inodes, list, " "); for (i = 1; i <= n; i++) mine[list[i]] = 1 }
    $8 == path && ($7 in mine) { found = 1 }
    END { exit !found }' /proc/net/unix
}

# start_helper <command...>: runs a program the test needs beside the X server.
start_helper() {
  "$@" >>"$work/helpers.log" 2>&1 &
  helper_pids+=($!)
}

# start_openbox: openbox on the X server; false when it does not run within 10 s.
start_openbox() {
  start_helper openbox
  wait_for 10 wm_running
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# start_nested_weston <runtime folder> <socket> [weston options...]: weston nested in the
# X server with its x11 backend, so the session has a seat, at the screen's size,
# listening on that socket in that folder; false when the socket is not there within 30 s.
start_nested_weston() {
  local runtime=$1 socket=$2
  shift 2
  rm -f "$runtime/$socket" "$runtime/$socket.lock"
  start_helper env XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --socket="$socket" \
    --width="$screen_w" --height="$screen_h" "$@"
  wait_for 30 test -S "$runtime/$socket"
}

# set_screen <width> <height>: where the 640 x 480 picture shows on a screen of that
# size: as large as fits with its aspect kept, centred (place_x, place_y, place_w, place_h).
set_screen() {
  screen_w=$1 screen_h=$2
  place_w=$1 place_h=$(($1 * 480 / 640))
  if ((place_h > $2)); then place_h=$2 place_w=$(($2 * 640 / 480)); fi
  place_x=$((($1 - place_w) / 2)) place_y=$((($2 - place_h) / 2))
}
# on_screen_x <x> / on_screen_y <y>: the screen column or row that shows the centre of
# the picture's pixel column or row.
on_screen_x() { echo $((place_x + (2 * $1 + 1) * place_w / 1280)); }
on_screen_y() { echo $((place_y + (2 * $1 + 1) * place_h / 960)); }
# on_screen <width> <height> <x> <y>: the screen geometry "WxH+X+Y" of a picture rectangle.
on_screen() {
  local x0 y0 x1 y1
  x0=$(on_screen_x "$3") y0=$(on_screen_y "$4") x1=$(on_screen_x $(($3 + $1 - 1))) y1=$(on_screen_y $(($4 + $2 - 1)))
  echo "$((x1 - x0 + 1))x$((y1 - y0 + 1))+$x0+$y0"
}

# start_program <folder> [env assignments...]: runs the program in the folder, in a
# process group of its own, with the arguments in the array program_args, its output in
# <folder>/stdout and <folder>/stderr. The closing signals have their default handling
# there, though this script may run with some ignored (started in the background by a
# shell without job control, which ignores SIGINT and SIGQUIT for it).
program_args=()
start_program() {
  local folder=$1
  shift
  (cd "$folder" && exec env --default-signal=HUP,INT,QUIT,TERM "$@" setsid "$program" "${program_args[@]}" \
    >"$folder/stdout" 2>"$folder/stderr") &
  program_pid=$!
}

# wait_program <seconds>: waits that long at most for the program to end and sets
# exit_code. Fails when it is still running.
wait_program() {
  local deadline=$((SECONDS + $1))
  exit_code=""
  while kill -0 "$program_pid" 2>/dev/null && ((SECONDS <= deadline)); do sleep 0.1; done
  kill -0 "$program_pid" 2>/dev/null && return 1
  wait "$program_pid" && exit_code=0 || exit_code=$?
  program_pid=""
}

running() { [[ -n $program_pid ]] && kill -0 "$program_pid" 2>/dev/null; }

shot_number=0
# screenshot <name>: takes a screenshot of the whole screen into the file $shot.
screenshot() {
  shot_number=$((shot_number + 1))
  shot=$(printf '%s/%02d-%s.png' "$work" "$shot_number" "$1")
  import -window root "$shot"
}

# stable_screenshot <name>: screenshots until two in a row are equal (a compositor's fade,
# a frame still being drawn, a focus change not yet seen are over), 10 s at most; leaves the
# last in $shot. False when the picture kept changing.
stable_screenshot() {
  local before deadline=$((SECONDS + 10))
  screenshot "$1"
  while :; do
    before=$shot
    sleep 0.1
    screenshot "$1"
    (($(differing_pixels "$before" "$shot" "${screen_w}x${screen_h}+0+0") == 0)) && return 0
    ((SECONDS <= deadline)) || return 1
  done
}

# pixels <image> [geometry]: the pixels of the image, or of the rectangle, as lines of
# "red green blue", 0 to 255, row by row. Read from the raw bytes, so that every ImageMagick
# version gives the same answer.
pixels() {
  convert "$1${2:+[$2]}" +repage -depth 8 rgb:- | od -An -v -tu1 -w3
}

# rgb_at <image> <x> <y>: prints the pixel's red, green and blue, 0 to 255.
rgb_at() {
  pixels "$1" "1x1+$2+$3" | awk '{ print $1, $2, $3 }'
}

# shown_as_16bit <r> <g> <b>: the colour the screen shows for an 8-bit colour held in
# 5-6-5: the top bits of each channel, widened again by repeating them.
shown_as_16bit() {
  local r=$(($1 >> 3)) g=$(($2 >> 2)) b=$(($3 >> 3))
  echo "$((r << 3 | r >> 2)) $((g << 2 | g >> 4)) $((b << 3 | b >> 2))"
}

# near <r g b> <r g b>: true when every channel differs by 2 at most, the X server's
# rounding when it widens 16-bit pixels.
near() {
  local a b i
  read -r -a a <<<"$1"
  read -r -a b <<<"$2"
  for i in 0 1 2; do
    local d=$((a[i] - b[i]))
    ((d >= -2 && d <= 2)) || return 1
  done
}

# count_colour <image> <geometry> <r> <g> <b>: pixels of the rectangle within 2 per
# channel of the colour.
count_colour() {
  pixels "$1" "$2" | awk -v r="$3" -v g="$4" -v b="$5" '
    function near(a, b) { return a - b <= 2 && b - a <= 2 }
    near($1, r) && near($2, g) && near($3, b) { n++ }
    END { print n + 0 }'
}

# differing_pixels <image> <image> <geometry>: pixels that differ within the rectangle,
# counted from their difference image (0 where both agree in every channel). A picture
# that cannot be read ends the test (under set -e, in the caller's assignment).
differing_pixels() {
  local count
  if ! count=$(set -o pipefail; convert "$1[$3]" "$2[$3]" +repage -compose difference -composite \
    -separate -evaluate-sequence max -threshold 0 -depth 8 gray:- | tr -d '\000' | wc -c); then
    echo "FAIL: the pictures $1 and $2 cannot be compared" >&2
    return 1
  fi
  echo "$count"
}

# Sample points from the bitmaps themselves, as "kind x y r g b" with the logo's (x, y)
# and the colour the screen must show at (160 + x, 100 + y): "emblem" points show the
# logo's colour, "field" points lie in the logo's white field and show the background.
# Each point sits in a 3 x 3 patch of one 16-bit colour and differs clearly from what
# the other layer has there, so a missing logo or a kept white field cannot pass.
sample_points() {
  {
    pixels "$bitmaps/qz_logo.bmp" 320x240+0+0
    pixels "$bitmaps/qz_bkgrnd.bmp" 640x480+0+0
  } | awk '
    {
      i = NR - 1; layer = i < 320 * 240 ? 1 : 2
      if (layer == 1) key = (i % 320) "," int(i / 320)
      else { i -= 320 * 240; key = (i % 640) "," int(i / 640) }
      v = int($1 / 8) * 2048 + int($2 / 4) * 32 + int($3 / 8)
      if (layer == 1) { logo[key] = v; rgb1[key] = $1 " " $2 " " $3 }
      else { bg[key] = v; rgb2[key] = $1 " " $2 " " $3 }
    }
    function flat(img, x, y,   dx, dy) {
      for (dy = -1; dy <= 1; dy++) for (dx = -1; dx <= 1; dx++)
        if (img[(x + dx) "," (y + dy)] != img[x "," y]) return 0
      return 1
    }
    function far(a, b) {  # total difference of the fields, widened to 8 bits
      return (abs(int(a / 2048) - int(b / 2048)) * 8 + abs(int(a / 32) % 64 - int(b / 32) % 64) * 4 \
              + abs(a % 32 - b % 32) * 8) > 60
    }
    function abs(v) { return v < 0 ? -v : v }
    END {
      for (y = 1; y < 239; y++) for (x = 1; x < 319; x++) {
        k = x "," y; s = (160 + x) "," (100 + y)
        if (!flat(logo, x, y) || !far(logo[k], bg[s])) continue
        if (logo[k] == 65535) { if (flat(bg, 160 + x, 100 + y)) field[++nf] = x " " y " " rgb2[s] }
        else emblem[++ne] = x " " y " " rgb1[k]
      }
      for (i = 1; i <= 6; i++) {
        if (ne) print "emblem " emblem[int((i - 0.5) * ne / 6) + 1]
        if (nf) print "field " field[int((i - 0.5) * nf / 6) + 1]
      }
    }'
}

# check_points <image> <kind>: true when every sample point of the kind shows its colour;
# prints the first mismatch.
check_points() {
  local kind x y r g b want got
  while read -r kind x y r g b; do
    [[ $kind == "$2" ]] || continue
    want=$(shown_as_16bit "$r" "$g" "$b")
    local sx sy
    sx=$(on_screen_x $((160 + x))) sy=$(on_screen_y $((100 + y)))
    got=$(rgb_at "$1" "$sx" "$sy")
    if ! near "$want" "$got"; then
      echo "$2 point at screen ($sx, $sy): expected ($want), shown ($got)"
      return 1
    fi
  done <"$work/points"
}

# wait_for <seconds> <command...>: retries the command every 0.2 s until it succeeds.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS <= deadline)) || return 1
    sleep 0.2
  done
}

# Visible top-level windows titled "Alpha Blending" smaller than the screen: the failure
# box (the program's own window has the same title and covers the screen).
find_box() {
  local w
  for w in $(xdotool search --maxdepth 1 --onlyvisible --class '' 2>/dev/null); do
    local WIDTH=0
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | grep '^WIDTH=')"
    if [[ $(xdotool getwindowname "$w" 2>/dev/null) == "Alpha Blending" ]] && ((WIDTH < screen_w)); then
      echo "$w"
      return 0
    fi
  done
  return 1
}

sample_points >"$work/points"
if ! grep -q '^emblem' "$work/points" || ! grep -q '^field' "$work/points"; then
  echo "FAIL: the bitmaps in $bitmaps have no usable emblem or white-field points"
  exit 1
fi

# box_closed_by_return <where>: waits for the failure box, gives it Return once it has the
# focus (or after 5 s) and waits for the program to end, setting exit_code; false, having
# said why (and ended the program), when no box appears or the program goes on.
box_closed_by_return() {
  if ! wait_for 10 find_box >/dev/null; then
    screenshot no-box
    fail "$1: no failure box within 10 s ($shot)"
    stop_program
    return 1
  fi
  box=$(find_box)
  box_focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$box" ]]; }
  wait_for 5 box_focused || true
  xdotool key Return
  if ! wait_program 10; then
    fail "$1: still running 10 s after Return on the failure box"
    stop_program
    return 1
  fi
}

# use_screen <width> <height>: an X server of that size, or the test ends.
use_screen() {
  if ! start_xvfb "$1" "$2"; then
    echo "FAIL: no X server could be started (see $work/xvfb.log)"
    exit 1
  fi
  echo "X server on $DISPLAY at $1 x $2; screenshots in $work"
  text_band=$(on_screen 301 16 100 35)
  logo_area=$(on_screen 320 240 160 100)
}

# new_folder <name>: prints the path of a new folder for a run, holding both bitmaps.
new_folder() {
  mkdir "$work/$1"
  cp "$bitmaps/qz_logo.bmp" "$bitmaps/qz_bkgrnd.bmp" "$work/$1"
  echo "$work/$1"
}

# method1_shown: a new screenshot that has stopped changing, $method1, shows the logo as
# method 1 draws it.
method1_shown() {
  local stable=0
  stable_screenshot method1 && stable=1
  method1=$shot
  ((stable)) && check_points "$method1" emblem >/dev/null && check_points "$method1" field >/dev/null
}
# What is wrong in $method1, and where it is.
method1_mismatch() {
  check_points "$method1" emblem || true
  check_points "$method1" field || true
  echo "($method1)"
}

# picture_checks <where>: method 1's picture at its place on the screen, both lines of
# yellow text at theirs, and black bars around the picture.
picture_checks() {
  if wait_for 10 method1_shown; then
    pass "$1: method 1: the logo's emblem is drawn and its white field shows the background"
  else
    fail "$1: method 1: $(method1_mismatch)"
  fi
  local fps_yellow method_yellow
  fps_yellow=$(count_colour "$method1" "$(on_screen 301 15 100 20)" 255 255 0)
  method_yellow=$(count_colour "$method1" "$(on_screen 301 16 100 35)" 255 255 0)
  if ((fps_yellow >= 20 && method_yellow >= 20)); then
    pass "$1: yellow text in both lines ($fps_yellow and $method_yellow pixels)"
  else
    fail "$1: yellow text: $fps_yellow pixels in the frame-rate line, $method_yellow in the method line ($method1)"
  fi
  local bars=() bar area black
  ((place_x > 0)) && bars+=("${place_x}x${screen_h}+0+0" "${place_x}x${screen_h}+$((place_x + place_w))+0")
  ((place_y > 0)) && bars+=("${screen_w}x${place_y}+0+0" "${screen_w}x${place_y}+0+$((place_y + place_h))")
  for bar in "${bars[@]}"; do
    area=$((${bar%%x*} * $(cut -d+ -f1 <<<"${bar#*x}")))
    black=$(count_colour "$method1" "$bar" 0 0 0)
    if ((black == area)); then pass "$1: the bar $bar is black"; else
      fail "$1: the bar $bar has $((area - black)) pixels that are not black ($method1)"
    fi
  done
}

# end_with_escape <where> <folder> [seconds]: Escape ends the running program with exit
# code 0 within that many seconds (10 unless given).
end_with_escape() {
  local seconds=${3:-10}
  if ! running; then
    wait_program 0 || true
    fail "$1: the program ended early with exit code $exit_code (standard error: $2/stderr)"
    return
  fi
  xdotool key Escape
  if ! wait_program "$seconds"; then
    fail "$1: Escape: still running after $seconds s"
    stop_program
  elif [[ $exit_code == 0 ]]; then
    pass "$1: Escape ends the program with exit code 0"
  else
    fail "$1: Escape: exit code $exit_code (standard error: $2/stderr)"
  fi
}

# stderr_clean <where> <folder>: nothing on standard error.
stderr_clean() {
  if [[ ! -s $2/stderr ]]; then pass "$1: nothing on standard error"; else
    fail "$1: standard error: $(head -c 300 "$2/stderr" | tr '\n' ' ')"
  fi
}

# press <key> <name>: sends the key and waits up to 5 s for the method line to change
# from the one in the image in $previous; leaves the new screenshot in $current.
press() {
  xdotool key "$1"
  local deadline=$((SECONDS + 5))
  while :; do
    sleep 0.3
    screenshot "$2"
    current=$shot
    local changed
    changed=$(differing_pixels "$previous" "$current" "$text_band")
    ((changed > 0)) && return 0
    ((SECONDS <= deadline)) || return 1
  done
}

# main_thread_asleep / main_thread_busy: the program's main thread made no voluntary
# context switch in half a second / made some. A drawing loop makes some at every frame
# (its flips, its looks at events); a paused program sleeps in its wait for messages.
main_thread_switches() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$program_pid/status" 2>/dev/null; }
main_thread_asleep() {
  local before
  before=$(main_thread_switches)
  sleep 0.5
  [[ -n $before && $(main_thread_switches) == "$before" ]]
}
main_thread_busy() {
  local before
  before=$(main_thread_switches)
  sleep 0.5
  [[ -n $before && $(main_thread_switches) != "$before" ]] && running
}

# ---- Ends measured in milliseconds (endings.sh).

# ended_within <milliseconds>: waits that long at most for the program to end and sets
# exit_code. Fails when it is still running.
ended_within() {
  local deadline=$(($(date +%s%N) / 1000000 + $1))
  exit_code=""
  while kill -0 "$program_pid" 2>/dev/null && (($(date +%s%N) / 1000000 <= deadline)); do sleep 0.02; done
  kill -0 "$program_pid" 2>/dev/null && return 1
  wait "$program_pid" && exit_code=0 || exit_code=$?
  program_pid=""
}
