#!/usr/bin/env bash
# The fade a viewer sees, under a private X server at 640 x 480. With vertical sync (the
# default) the logo's blend level, read from a series of screenshots, moves by small
# steps in one direction between its turns, one step a refresh at most, and the loop runs
# at the display's refresh (58 to 62 frames a second in the table at the end). The key V
# turns vertical sync off and on again; with --no-vsync the loop runs at thousands of
# frames a second and the picture is still whole. --benchmark=1 gives every method a
# second, ends by itself with exit code 0 and prints a row for each.
# Prints PASS or FAIL per check; the exit code is 1 when any check failed.
#
# Usage: ALPHA_STEP=<the program's step> vsync.sh <program> <folder holding qz_logo.bmp and qz_bkgrnd.bmp>
set -euo pipefail
step=${ALPHA_STEP:?ALPHA_STEP must hold the blend step of the program}

tools=(Xvfb xdotool import convert setsid)
source "$(dirname "${BASH_SOURCE[0]}")/arguments.sh" "$@"

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

use_screen 640 480

# The logo and the background under it as the screen shows them (16-bit colours widened),
# a pixel a line: the two layers the blend level mixes.
widened() {
  awk '{ r = int($1 / 8); g = int($2 / 4); b = int($3 / 8)
         print r * 8 + int(r / 4), g * 4 + int(g / 16), b * 8 + int(b / 4) }'
}
pixels "$bitmaps/qz_logo.bmp" 320x240+0+0 | widened >"$work/logo-layer"
pixels "$bitmaps/qz_bkgrnd.bmp" 320x240+160+100 | widened >"$work/background-layer"

# blend_level <image>: the logo's blend level in the picture, 0 to 256: the median, over
# the logo's pixels outside its white field and their channels where the two layers differ
# clearly, of where the picture lies between the background (0) and the logo (256).
blend_level() {
  pixels "$1" "$logo_area" | paste -d ' ' "$work/logo-layer" "$work/background-layer" - | awk '
    $1 == 255 && $2 == 255 && $3 == 255 { next }
    { for (c = 1; c <= 3; c++) { d = $c - $(c + 3); if (d >= 64 || d <= -64) print int(256 * ($(c + 6) - $(c + 3)) / d) } }' |
    sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : -1 }'
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# fade_series <name> <count>: that many screenshots one after the other, each with the
# moments before and after it and its blend level, as lines of "start end level" in
# $work/<name>.levels.
fade_series() {
  local i start
  : >"$work/$1.levels"
  for ((i = 0; i < $2; i++)); do
    start=$(now_ms)
    screenshot "$1"
    echo "$start $(now_ms) $(blend_level "$shot")" >>"$work/$1.levels"
  done
}

# fades <name>: the series moves as one frame a refresh moves it: between two screenshots
# the level changes by at most one step for each refresh (16.7 ms) that can lie between them, give
# or take 6 for the estimate, turns only near 0 or 256, and does change.
fades() {
  awk -v per_refresh="$step" '
    function abs(v) { return v < 0 ? -v : v }
    { start[NR] = $1; end[NR] = $2; level[NR] = $3 }
    END {
      travel = 0
      for (i = 2; i <= NR; i++) {
        most[i] = per_refresh * (end[i] - start[i - 1]) / 16.67 + 6
        step[i] = level[i] - level[i - 1]
        travel += abs(step[i])
        if (abs(step[i]) > most[i]) {
          printf "shots %d and %d: the level went from %d to %d in at most %d ms\n", i - 1, i, level[i - 1],
                 level[i], end[i] - start[i - 1]
          bad = 1
        }
      }
      for (i = 2; i < NR; i++) {
        reach = most[i] > most[i + 1] ? most[i] : most[i + 1]
        if (step[i] * step[i + 1] < 0 && abs(step[i]) > 6 && abs(step[i + 1]) > 6 && level[i] > reach &&
            level[i] < 256 - reach) {
          printf "shot %d: the level turned at %d, far from 0 and 256\n", i, level[i]
          bad = 1
        }
      }
      if (travel < 20) { printf "the level hardly moved (%d in all)\n", travel; bad = 1 }
      exit bad
    }' "$work/$1.levels"
}

# table_row <folder> <key> <on|off>: the row of the table at the end for that method and
# vertical-sync setting, as "seconds frames per-second drawn-us", or nothing.
table_row() {
  awk -v key="$2" -v vsync="$3" '$1 == key && $(NF - 4) == vsync { print $(NF - 3), $(NF - 2), $(NF - 1), $NF }' \
    "$1/stdout"
}
# rate_within <check> <folder> <key> <on|off> <low> <high>: passes the check when the
# table's row for that method and vertical-sync setting gives frames per second within the
# bounds.
rate_within() {
  local row
  row=$(table_row "$2" "$3" "$4")
  if [[ -n $row ]] && awk -v low="$5" -v high="$6" '{ exit !($3 >= low && $3 <= high) }' <<<"$row"; then
    pass "$1 ($row)"
  else
    fail "$1: not within $5 to $6 frames a second (${row:-no row}; $2/stdout)"
  fi
}

# start_demo <name> [arguments...]: the program in a new folder with those arguments, its
# window on the screen.
start_demo() {
  demo=$(new_folder "$1")
  shift
  program_args=("$@")
  start_program "$demo"
  program_args=()
  if ! timeout 15 xdotool search --sync --onlyvisible --pid "$program_pid" >/dev/null 2>&1; then
    fail "$(basename "$demo"): no window of the program appeared within 15 s"
  fi
}

# ---- Vertical sync, the default: the fade, the frame rate, the key V.
start_demo vsync
picture_checks "vertical sync"
xdotool key F3
sleep 0.5
fade_series fade 24
if report=$(fades fade); then
  pass "vertical sync: the level moves by small steps between turns ($(awk '{ printf "%s ", $3 }' "$work/fade.levels"))"
else
  fail "vertical sync: $report (levels: $(awk '{ printf "%s ", $3 }' "$work/fade.levels"); $work)"
fi
# F4 alone for three seconds, then V: vertical sync off for two seconds, then on again.
xdotool key F4
sleep 3
xdotool key v
sleep 2
xdotool key v
sleep 1
end_with_escape "vertical sync" "$demo"
rate_within "vertical sync: F4 at the display's refresh" "$demo" F4 on 58 62
rate_within "V: vertical sync off, F4 at thousands of frames a second" "$demo" F4 off 1000 10000000
stderr_clean "vertical sync" "$demo"

# ---- --no-vsync: frames as fast as the loop draws them, whole on the screen.
start_demo no-vsync --no-vsync
picture_checks "--no-vsync"
xdotool key F3
sleep 2
end_with_escape "--no-vsync" "$demo"
rate_within "--no-vsync: F3 at thousands of frames a second" "$demo" F3 off 1000 10000000
if [[ -z $(table_row "$demo" F1 on)$(table_row "$demo" F3 on) ]]; then
  pass "--no-vsync: no frame with vertical sync"
else
  fail "--no-vsync: frames with vertical sync ($demo/stdout)"
fi

# ---- The benchmark run: a second a method, then the table and exit code 0, by itself.
start_demo benchmark --benchmark=1
if wait_program 60; then
  if [[ $exit_code == 0 ]]; then pass "--benchmark=1 ends by itself with exit code 0"; else
    fail "--benchmark=1: exit code $exit_code ($demo/stderr)"
  fi
else
  fail "--benchmark=1: still running after 60 s"
  stop_program
fi
rows=$(awk 'NR > 1' "$demo/stdout")
bad=$(awk 'NR > 1 && !($(NF - 4) == "off" && $(NF - 3) >= 1 && $(NF - 3) < 1.5 && $(NF - 2) > 0 && $NF > 0) &&
           !($1 == "F5" && $(NF - 1) == "not" && $NF == "available" && $(NF - 2) == "off")' "$demo/stdout")
keys=$(awk 'NR > 1 { printf "%s ", $1 }' "$demo/stdout")
if [[ $keys == "F1 F2 F3 F4 F5 "* && -z $bad ]]; then
  pass "--benchmark=1: a row for every method, each a second without vertical sync: $(tr '\n' '|' <<<"$rows")"
else
  fail "--benchmark=1: rows $keys; wrong: ${bad:-none} ($demo/stdout)"
fi
stderr_clean "--benchmark=1" "$demo"

if ((failures > 0)); then
  echo "$failures check(s) failed; screenshots and program output in $work"
  exit 1
fi
echo "all checks passed"
