#!/usr/bin/env bash
# The program built with AddressSanitizer and UndefinedBehaviorSanitizer, run for real
# with its SDL host under a private X server: it shows its window, takes F1 to F7 one
# after the other, ends on Escape with exit code 0, and the sanitizers report nothing,
# leaks at exit included. Only outside libraries' leaks are suppressed
# (lsan_suppressions.txt beside this script).
#
# Usage: sanitized_run.sh <program> <folder holding qz_logo.bmp and qz_bkgrnd.bmp>
set -euo pipefail

here=$(dirname "$(realpath "$0")")
tools=(Xvfb xdotool import convert setsid)
source "$here/arguments.sh" "$@"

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
    # F5 leaves the picture frozen on a processor without MMX.
    if ! press "$key" "$key" && ! { [[ $key == F5 ]] && ! grep -qw mmx /proc/cpuinfo; }; then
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
  end_with_escape "the window, F1 to F7, then Escape" "$run" 30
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
