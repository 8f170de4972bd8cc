#!/usr/bin/env bash
# The question whether a GPU draws, asked at a scaled screen size, leaves nothing in the
# running program: under Xvfb (OpenGL on the processor) the program at 1920 x 1080 has
# as many threads as at 640 x 480, where it never asks, about the resident memory it has
# when told to skip the question (SDL_FRAMEBUFFER_ACCELERATION=0), no child process, and
# nothing on standard error. Prints PASS or FAIL per check; the exit code is 1 when any
# check failed.
#
# Usage: gpu_probe.sh <program> <folder holding qz_logo.bmp and qz_bkgrnd.bmp>
set -euo pipefail

tools=(Xvfb xdotool import convert setsid)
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
stop_xvfb

if ((failures > 0)); then
  echo "$failures check(s) failed; screenshots and program output in $work"
  exit 1
fi
echo "all checks passed"
