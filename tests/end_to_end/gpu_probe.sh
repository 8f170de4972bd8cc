#!/usr/bin/env bash
# The question whether a GPU draws, asked at a scaled screen size, leaves nothing in the
# running program: under Xvfb (OpenGL on the processor) the program at 1920 x 1080 has
# as many threads as at 640 x 480, where it never asks, about the resident memory it has
# when told to skip the question (SDL_FRAMEBUFFER_ACCELERATION=0), no child process, and
# nothing on standard error. A check that never answers is ended after 5 s and the
# program draws without a GPU, saying so once; so does a program with no check beside it.
# Prints PASS or FAIL per check; the exit code is 1 when any check failed.
#
# Usage: gpu_probe.sh <program> <folder holding qz_logo.bmp and qz_bkgrnd.bmp>
set -euo pipefail

tools=(Xvfb xdotool import convert setsid pgrep)
source "$(dirname "${BASH_SOURCE[0]}")/arguments.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The resident memory a scaled run may have beyond the run that skips the question. The
# frames' shared-memory images are left out of both (RssShmem): whether the second of them
# has been touched yet depends on how soon the X server took the first.
slack_kb=4096

# measure <name> <width> <height> [env assignments...]: starts the program on a screen
# of that size, waits for its picture, and sets threads, resident_kb and children from
# /proc; then ends it with Escape.
measure() {
  local name=$1
  use_screen "$2" "$3"
  shift 3
  folder=$(new_folder "$name")
  start_program "$folder" "$@"
  if ! wait_for 15 method1_shown; then
    fail "$name: the picture did not appear ($(method1_mismatch))"
  fi
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$program_pid/status" 2>/dev/null || echo "?")
  resident_kb=$(awk '/^(RssAnon|RssFile):/ { kb += $2 } END { print kb ? kb : "?" }' \
    "/proc/$program_pid/status" 2>/dev/null || echo "?")
  children=$(pgrep -P "$program_pid" | wc -l || true)
  echo "$name: $threads thread(s), $resident_kb kB resident besides shared memory, $children child process(es)"
  end_with_escape "$name" "$folder"
  stderr_clean "$name" "$folder"
}

measure "640 x 480" 640 480
threads_1to1=$threads
measure "1920 x 1080, no question asked" 1920 1080 SDL_FRAMEBUFFER_ACCELERATION=0
resident_unasked=$resident_kb
measure "1920 x 1080" 1920 1080
if [[ $threads == "$threads_1to1" ]]; then
  pass "1920 x 1080: $threads thread(s), as at 640 x 480"
else
  fail "1920 x 1080: $threads thread(s), at 640 x 480 $threads_1to1"
fi
if [[ $resident_kb =~ ^[0-9]+$ && $resident_unasked =~ ^[0-9]+$ ]] &&
  ((resident_kb <= resident_unasked + slack_kb)); then
  pass "1920 x 1080: $resident_kb kB resident, $resident_unasked kB without the question"
else
  fail "1920 x 1080: $resident_kb kB resident, $resident_unasked kB without the question"
fi
if [[ $children == 0 ]]; then pass "1920 x 1080: no child process left"; else
  fail "1920 x 1080: $children child process(es) left"
fi

# without_check <name> <line> [check's script]: a copy of the program in a folder of its
# own, with the script as its GPU check if given, draws at 1920 x 1080 with no child left,
# its standard error the line alone (a prefix of it, ending in "...").
without_check() {
  local name=$1 line=$2 copy="$work/$1-program"
  mkdir "$copy"
  cp "$program" "$copy/alphablend"
  if (($# > 2)); then
    printf '%s\n' "$3" >"$copy/alphablend-gpu-check"
    chmod 755 "$copy/alphablend-gpu-check"
  fi
  folder=$(new_folder "$name")
  local built=$program
  program="$copy/alphablend"
  start_program "$folder"
  program=$built
  if wait_for 20 method1_shown; then pass "$name: the picture appears"; else
    fail "$name: no picture within 20 s ($(method1_mismatch))"
  fi
  children=$(pgrep -P "$program_pid" | wc -l || true)
  if [[ $children == 0 ]]; then pass "$name: no child process left"; else
    fail "$name: $children child process(es) left: $(pgrep -a -P "$program_pid" | tr '\n' ' ')"
  fi
  end_with_escape "$name" "$folder"
  local written
  written=$(cat "$folder/stderr")
  if [[ $written == "$line" || ($line == *... && $written == "${line%...}"* && $written != *$'\n'*) ]]; then
    pass "$name: standard error says it once: $written"
  else
    fail "$name: standard error: $(tr '\n' ' ' <"$folder/stderr")"
  fi
}
without_check "a check that never answers" \
  "sdl host: the GPU check gave no answer within 5 s; counting it as no GPU" $'#!/bin/sh\nexec sleep 3600'
without_check "no check beside the program" \
  "sdl host: no GPU check found (alphablend-gpu-check in $work/no check beside the program-program..."
stop_xvfb

if ((failures > 0)); then
  echo "$failures check(s) failed; screenshots and program output in $work"
  exit 1
fi
echo "all checks passed"
