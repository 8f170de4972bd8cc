#!/usr/bin/env bash
# The program built with AddressSanitizer and UndefinedBehaviorSanitizer, run for real
# with its SDL host under a private X server: it shows its window, takes F1 to F7 one
# after the other, ends on Escape with exit code 0, and the sanitizers report nothing,
# leaks at exit included. Only outside libraries' leaks are suppressed
# (lsan_suppressions.txt beside this script).
#
# Usage: sanitized_run.sh <program> <folder holding qz_logo.bmp and qz_bkgrnd.bmp>
set -euo pipefail

# Inside the X server (the script runs itself there with --drive): starts the program
# in the folder, presses the keys and waits for its end. Prints "no window" when none
# appeared, "hung" when it would not end, and last "exit <code>".
drive() {
  local program=$1 folder=$2
  cd "$folder"
  "$program" >"$folder/stdout" 2>"$folder/stderr" &
  local pid=$!
  if ! timeout 30 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null 2>&1; then
    echo "no window"
  fi
  for key in F1 F2 F3 F4 F5 F6 F7; do
    sleep 0.5
    xdotool key "$key"
  done
  sleep 0.5
  xdotool key Escape
  for _ in {1..300}; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    echo "hung"
  fi
  local code=0
  wait "$pid" 2>/dev/null || code=$?
  echo "exit $code"
}
if [[ ${1:-} == --drive ]]; then
  drive "$2" "$3"
  exit 0
fi

if (($# != 2)); then
  echo "usage: $0 <program> <folder holding qz_logo.bmp and qz_bkgrnd.bmp>" >&2
  exit 2
fi
here=$(dirname "$(realpath "$0")")
program=$(realpath "$1")
bitmaps=$(realpath "$2")
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done

export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$here/lsan_suppressions.txt:print_suppressions=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

work=$(mktemp -d "${TMPDIR:-/tmp}/alphablend-sanitized.XXXXXX")
cp "$bitmaps/qz_logo.bmp" "$bitmaps/qz_bkgrnd.bmp" "$work"
result=$(xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" "$0" --drive "$program" "$work" 2>&1) || true

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
[[ $result == *"no window"* ]] && fail "no window of the program appeared within 30 s"
[[ $result == *hung* ]] && fail "the program did not end within 30 s of Escape"
last=${result##*$'\n'}
if [[ $last == "exit 0" ]]; then
  echo "PASS: the window, F1 to F7, then Escape: exit code 0"
elif [[ $last == exit* ]]; then
  fail "$last"
else
  fail "the run under Xvfb did not complete: $result"
fi
if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/stderr" 2>/dev/null; then
  fail "the sanitizers reported"
else
  echo "PASS: no sanitizer report"
fi
if ((failures > 0)); then
  echo "standard error of the program ($work/stderr):"
  cat "$work/stderr" 2>/dev/null || true
  exit 1
fi
rm -rf "$work"
