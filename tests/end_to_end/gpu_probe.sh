#!/usr/bin/env bash
# The question whether a GPU draws, asked at a scaled screen size, leaves nothing in the
# running program: under Xvfb (OpenGL on the processor) the program at 1920 x 1080 has
# as many threads as at 640 x 480, where it never asks, about the resident memory it has
# when told to skip the question (SDL_FRAMEBUFFER_ACCELERATION=0), no child process, and
# nothing on standard error, the GL driver's lines asked for (LIBGL_DEBUG=verbose) too. A
# check that never answers is ended after 5 s and the program draws without a GPU, saying
# so once; so does a program with no check beside it.
# The picture comes while a check hangs, Escape and SIGQUIT end the program at once then
# and the check's process group (its children too) with it; a late GPU answer changes the
# way with no black between the two.
# Prints PASS or FAIL per check; the exit code is 1 when any check failed.
#
# Usage: gpu_probe.sh <program> <folder holding qz_logo.bmp and qz_bkgrnd.bmp>
set -euo pipefail

tools=(Xvfb xdotool import convert setsid pgrep xev)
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
# The GL driver's lines (LIBGL_DEBUG=verbose makes it write some) stay off standard error.
measure "1920 x 1080" 1920 1080 LIBGL_DEBUG=verbose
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

# start_copy <name> [check's script]: a copy of the program in a folder of its own, with
# the script as its GPU check if given, started in a new folder, $folder.
start_copy() {
  local copy="$work/$1-program"
  mkdir "$copy"
  cp "$program" "$copy/alphablend"
  if (($# > 1)); then
    printf '%s\n' "$2" >"$copy/alphablend-gpu-check"
    chmod 755 "$copy/alphablend-gpu-check"
  fi
  folder=$(new_folder "$1")
  local built=$program
  program="$copy/alphablend"
  start_program "$folder"
  program=$built
}

# without_check <name> <line> [check's script]: the copy draws at 1920 x 1080 with no
# child left, its standard error the line alone (a prefix of it, ending in "...").
without_check() {
  local name=$1 line=$2
  start_copy "$name" "${@:3}"
  if wait_for 20 method1_shown; then pass "$name: the picture appears"; else
    fail "$name: no picture within 20 s ($(method1_mismatch))"
  fi
  if wait_for 10 no_child; then pass "$name: no child process left"; else
    fail "$name: child process(es) left: $(pgrep -a -P "$program_pid" | tr '\n' ' ')"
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
no_child() { ! pgrep -P "$program_pid" >/dev/null; }
without_check "a check that never answers" \
  "sdl host: the GPU check gave no answer within 5 s; counting it as no GPU" $'#!/bin/sh\nexec sleep 3600'
without_check "no check beside the program" \
  "sdl host: no GPU check found (alphablend-gpu-check in $work/no check beside the program-program..."
# own_check <name> <check's script>: the copy with the script as its GPU check, started
# at 1920 x 1080; $group is the check's process group.
own_check() {
  start_copy "$1" "$2"
  group=""
  wait_for 10 check_started || true
  group=$(ps -o pgid= -p "$(pgrep -P "$program_pid" | head -n 1)" 2>/dev/null | tr -d ' ' || true)
}
check_started() { pgrep -P "$program_pid" >/dev/null; }
group_gone() { [[ -n $group ]] && ! pgrep -g "$group" >/dev/null; }

# A check that hangs and has started a child of its own: the picture comes while it runs;
# Escape, and SIGQUIT (its default, a core), end the program within a second, the check's
# whole process group with it.
hanging=$'#!/bin/sh\nsleep 3600 &\nexec sleep 3600'
for ending in Escape SIGQUIT; do
  name="a hanging check, $ending"
  own_check "$name" "$hanging"
  if wait_for 5 method1_shown && [[ -n $group ]] && pgrep -g "$group" >/dev/null; then
    pass "$name: the picture appears while the check runs (its group $group)"
  else
    fail "$name: no picture while the check runs ($(method1_mismatch), group '$group')"
  fi
  if [[ $ending == Escape ]]; then xdotool key Escape; else kill -QUIT "$program_pid"; fi
  expected=0
  [[ $ending == SIGQUIT ]] && expected=131
  if ! ended_within 1000; then
    fail "$name: still running 1 s after"
    stop_program
  elif [[ $exit_code == "$expected" ]]; then
    pass "$name: ended within 1 s with exit code $exit_code"
  else
    fail "$name: exit code $exit_code (standard error: $(tr '\n' ' ' <"$folder/stderr"))"
  fi
  if wait_for 2 group_gone; then pass "$name: nothing of the check left"; else
    fail "$name: left running: $(pgrep -a -g "$group" | tr '\n' ' ')"
    pkill -KILL -g "$group" || true
  fi
done

# A check that answers "GPU" when told to: the framebuffer shows the picture until then,
# and the renderer that takes over leaves no black between them: nothing of the root window
# is laid bare (no Expose on it) while the window is made again for OpenGL.
name="a late GPU answer"
own_check "$name" "#!/bin/sh
while [ ! -e '$work/answer' ]; do sleep 0.05; done
printf 1"
if wait_for 5 method1_shown; then pass "$name: the picture appears before the answer"; else
  fail "$name: no picture before the answer ($(method1_mismatch))"
fi
xev -root -event expose >"$work/root-exposures" 2>&1 &
watcher=$!
# Connected and waiting for events.
xev_waiting() { [[ $(cat "/proc/$watcher/wchan" 2>/dev/null) == do_sys_poll ]]; }
wait_for 5 xev_waiting || true
touch "$work/answer"
if wait_for 5 group_gone && wait_for 10 method1_shown; then
  pass "$name: the picture is whole after the switch"
else
  fail "$name: after the answer: $(method1_mismatch)"
fi
kill "$watcher" 2>/dev/null || true
wait "$watcher" 2>/dev/null || true
if grep -q Expose "$work/root-exposures"; then
  fail "$name: the root window was laid bare: $(grep -m 1 -A 2 Expose "$work/root-exposures" | tr '\n' ' ')"
else
  pass "$name: no black between the two ways (the root window never exposed)"
fi
end_with_escape "$name" "$folder"
stop_xvfb

if ((failures > 0)); then
  echo "$failures check(s) failed; screenshots and program output in $work"
  exit 1
fi
echo "all checks passed"
