#!/usr/bin/env bash
# The built program's answers to its command line, before any display is looked for: the
# help (which --help asks for anywhere on the line) and the version on standard output
# with exit code 0, a wrong option on standard error with the usage and exit code 2.
# Usage: command_line.sh <program> <version>
set -u
program=$1 version=$2
failures=0
# check <what> <expected exit code> <expected first line of stdout> <expected first line of stderr> <args...>
check() {
  local what=$1 code=$2 out=$3 err=$4
  shift 4
  local got_out got_err got_code
  got_out=$(mktemp) got_err=$(mktemp)
  env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@" >"$got_out" 2>"$got_err" </dev/null
  got_code=$?
  if [[ $got_code != "$code" || $(head -n 1 "$got_out") != "$out" || $(head -n 1 "$got_err") != "$err" ]]; then
    echo "FAIL: $what: exit code $got_code, stdout '$(head -n 1 "$got_out")', stderr '$(head -n 1 "$got_err")'"
    failures=$((failures + 1))
  else
    echo "PASS: $what"
  fi
  rm -f "$got_out" "$got_err"
}
check "--version" 0 "alphablend $version" "" --version
check "--help" 0 "Usage: alphablend [OPTION]..." "" --help
check "an unknown option" 2 "" "alphablend: unknown option: --bogus" --bogus
check "--help after a wrong option" 0 "Usage: alphablend [OPTION]..." "" --bogus --help
# The methods --method takes, as the help names them: "(1 to 5, or 8)" there is "1 to 5 or 8"
# in the error. F6 is never a method's key.
methods=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help | sed -n 's/.*start in method N (\(.*\)), as if.*/\1/p')
check "a wrong value" 2 "" "alphablend: --method takes ${methods/, or / or }: --method=6" --method=6
exit $((failures > 0))
