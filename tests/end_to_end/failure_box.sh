#!/usr/bin/env bash
# The start-up failure box (a folder without qz_logo.bmp) under a private X server with
# no window manager: SIGTERM, SIGINT, SIGHUP and SIGQUIT while it is up end the program
# with exit code 0 and take the box away, and when SIGKILL ends the program the box goes
# with it, leaving no process behind; with no process or thread to spare (ulimit -u 1, as an ordinary
# user) and with little address space (ulimit -v) the box still shows, Return closes it
# and the exit code is 0, and SIGTERM still ends it with 0. Prints PASS or FAIL per check
# (SKIP where a case cannot be set up); the exit code is 1 when any check failed.
#
# Usage: failure_box.sh <program> <folder holding qz_logo.bmp and qz_bkgrnd.bmp>
set -euo pipefail

tools=(Xvfb xdotool import convert setsid ps pgrep)
source "$(dirname "${BASH_SOURCE[0]}")/arguments.sh" "$@"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

use_screen 640 480

# A folder an ordinary user can read and write, holding the program and no logo, so
# start-up fails at DDLoadBitmap.
chmod o+x "$work"
scratch="$work/scratch"
mkdir -m 755 "$scratch"
cp "$program" "$scratch/alphablend"
# A launcher that runs the program with the shell limits given in LIMITS, as the user
# nobody when this runs as root (root is not held to ulimit -u). The process stays the
# program's own through each exec.
launcher="$scratch/limited"
cat >"$launcher" <<'LAUNCH'
#!/bin/bash
[ "$(id -u)" = 0 ] && exec setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all "$0" "$@"
eval "$LIMITS"  # then no new process: the lines below start none
exec "${0%/*}/alphablend"
LAUNCH
chmod 755 "$launcher"
limits_skipped=""
if [[ $(id -u) == 0 ]] && ! { command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; }; then
  limits_skipped="running as root without setpriv or the user nobody: the limited cases need an ordinary user"
elif ldd "$program" | grep -q libasan; then
  limits_skipped="a sanitized program starts under no address-space limit, and its leak checker needs a thread at exit"
fi

# box_run <name> [env assignments...]: starts the program as set in $program in a new
# folder without the logo and waits for the box; false when none appears.
box_run() {
  local name=$1
  shift
  folder="$work/$name"
  mkdir -m 777 "$folder"
  cp "$bitmaps/qz_bkgrnd.bmp" "$folder"
  chmod 644 "$folder/qz_bkgrnd.bmp"
  start_program "$folder" "$@"
  if wait_for 10 find_box >/dev/null; then
    box=$(find_box)
    note_box_groups >/dev/null
    pass "$name: the failure box appears"
    return 0
  fi
  screenshot "$name-no-box"
  if running; then
    fail "$name: no failure box within 10 s, still running ($shot, $folder/stderr)"
    stop_program
  else
    wait_program 0 || true
    fail "$name: no failure box; the program ended with exit code $exit_code ($folder/stderr)"
  fi
  return 1
}

# box_gone: the box's window is gone and no process is left in the box's process group.
box_gone() {
  local group
  ! xdotool getwindowname "$box" >/dev/null 2>&1 || return 1
  for group in "${box_groups[@]}"; do ! kill -0 -- "-$group" 2>/dev/null || return 1; done
}

# ends_with <code> <name> <what>: the program ends within 5 s with that exit code and the
# box is gone with its processes. Whatever the program's or the box's process group left
# (in a failed case) is ended after.
ends_with() {
  local group=$program_pid  # start_program made it the leader of a group of its own
  if ! wait_program 5; then
    fail "$2: $3: still running after 5 s"
    stop_program
  elif [[ $exit_code != "$1" ]]; then
    fail "$2: $3: exit code $exit_code (standard error: $(tr '\n' ' ' <"$folder/stderr"))"
  elif wait_for 5 box_gone; then
    pass "$2: $3 ends the program with exit code $1 and the box goes with its processes"
  else
    fail "$2: $3: exit code $1, but the box or a process of its group is still there ($(IFS=,; pgrep -a -g "${box_groups[*]:-0}" | tr '\n' ' '))"
  fi
  kill -KILL -- "-$group" 2>/dev/null || true
  end_box_groups
}

# The box as an ordinary run shows it (the focus given to it by the program).
for signal in TERM INT HUP QUIT; do
  if box_run "SIG$signal"; then
    kill -"$signal" "$program_pid"
    ends_with 0 "SIG$signal" "SIG$signal while the box is up"
  fi
done
# SIGKILL cannot be caught: the program ends with its status, and the box must not stay.
if box_run SIGKILL; then
  kill -KILL "$program_pid"
  ends_with 137 SIGKILL "SIGKILL while the box is up"
fi

# With limits: the focus helper cannot start, so the test gives the box the focus.
limited_cases=("no process to spare|ulimit -u 1" "little address space|ulimit -v 33000")
if [[ -z $limits_skipped ]]; then
  program=$launcher
  for case in "${limited_cases[@]}"; do
    name=${case%%|*} limit=${case#*|}
    if box_run "$name" LIMITS="$limit"; then
      xdotool windowfocus --sync "$box" 2>/dev/null || true
      xdotool key Return
      ends_with 0 "$name ($limit)" "Return"
    fi
    if box_run "$name-SIGTERM" LIMITS="$limit"; then
      kill -TERM "$program_pid"
      ends_with 0 "$name ($limit)" "SIGTERM while the box is up"
    fi
  done
else
  echo "SKIP: $limits_skipped"
fi
stop_xvfb

if ((failures > 0)); then
  echo "$failures check(s) failed; screenshots and program output in $work"
  exit 1
fi
echo "all checks passed"
