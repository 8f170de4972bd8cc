#!/usr/bin/env bash
# The program built with AddressSanitizer and UndefinedBehaviorSanitizer, run for real
# with its SDL host under a private X server: it shows its window, takes F1 to F7 one
# after the other, ends on Escape with exit code 0, and the sanitizers report nothing,
# leaks at exit included. Only outside libraries' leaks are suppressed
# (lsan_suppressions.txt beside this script).
#
# Usage: sanitized_run.sh <program> <folder holding qz_logo.bmp and qz_bkgrnd.bmp>
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 <program> <folder holding qz_logo.bmp and qz_bkgrnd.bmp>" >&2
  exit 2
fi
here=$(dirname "$(realpath "$0")")
program=$(realpath "$1")
bitmaps=$(realpath "$2")
for tool in Xvfb xdotool import convert setsid; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done

export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$here/lsan_suppressions.txt:print_suppressions=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

source "$here/lib.sh"

use_screen 640 480
run=$(new_folder sanitized)
start_program "$run"
if timeout 30 xdotool search --sync --onlyvisible --pid "$program_pid" >/dev/null 2>&1; then
  # Each key once: F2 to F5 change the method line, F7 the colour key of the frames after.
  xdotool key F1
  screenshot keys
  previous=$shot
  for key in F2 F3 F4 F5; do
    if ! press "$key" "$key" && ! [[ $key == F5 ]] && grep -qw mmx /proc/cpuinfo; then
      fail "$key: the method line did not change within 5 s ($current)"
    fi
    previous=$current
  done
  xdotool key F6
  xdotool key F7
  redrawn() {
    screenshot F7
    (($(differing_pixels "$previous" "$shot" "$logo_area") > 0))
  }
  wait_for 10 redrawn || fail "no frame drawn after F7 within 10 s ($shot)"
  xdotool key Escape
  if ! wait_program 30; then
    fail "the program did not end within 30 s of Escape"
    stop_program
  elif [[ $exit_code == 0 ]]; then
    pass "the window, F1 to F7, then Escape: exit code 0"
  else
    fail "exit code $exit_code"
  fi
else
  fail "no window of the program appeared within 30 s"
fi
if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$run/stderr" 2>/dev/null; then
  fail "the sanitizers reported"
else
  pass "no sanitizer report"
fi
if ((failures > 0)); then
  echo "standard error of the program ($run/stderr):"
  cat "$run/stderr" 2>/dev/null || true
  exit 1
fi
