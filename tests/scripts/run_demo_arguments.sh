#!/usr/bin/env bash
# scripts/run-demo passes its arguments to the demo: under `make -n` (nothing built or
# run), the demo's command line make would run, read back by the shell, holds exactly the
# arguments given, spaces, quotes and $ included; with none, it holds none.
#
# Usage: run_demo_arguments.sh <repository>
set -euo pipefail
repo=$1
failures=0
check() { # check <name> <argument>...
  local name=$1 line words=()
  shift
  line=$(MAKEFLAGS=-n "$repo/scripts/run-demo" "$@" 2>&1 | grep '/app/alphablend' | tail -n 1 || true)
  if [[ $line == *"../app/alphablend"* ]] && eval "words=(${line#*../app/alphablend})" 2>/dev/null &&
    [[ ${#words[@]} == "$#" && "${words[*]}" == "$*" ]]; then
    echo "PASS: $name: the demo is given ${#words[@]} argument(s) as passed"
  else
    echo "FAIL: $name: the demo's command: '$line'"
    failures=$((failures + 1))
  fi
}
check "--window" --window
check "an option and its value" --method 3
check "a space, a quote and a dollar" --pictures "/tmp/it's a \$HOME folder"
check "no arguments"
exit $((failures > 0))
