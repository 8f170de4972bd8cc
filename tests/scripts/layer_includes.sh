#!/usr/bin/env bash
# The build holds the layers: compiled with a library's include folders, a header of a
# layer the library may not use is not found, and one of a layer it may use is. Prints
# PASS or FAIL per header; the exit code is 1 when any check failed.
#
# Usage: layer_includes.sh <compiler> <header it may not include> <header it may include> <include folder>...
set -u
compiler=$1 wrong=$2 right=$3
shift 3
flags=()
for folder in "$@"; do flags+=("-I$folder"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# compiles <header>: 0 when a file including it compiles; its messages in $work/messages
compiles() {
  echo "#include \"$1\"" >"$work/probe.cpp"
  "$compiler" -std=c++20 -fsyntax-only "${flags[@]}" "$work/probe.cpp" >"$work/messages" 2>&1
}
if compiles "$wrong"; then
  echo "FAIL: $wrong is found"
  failures=1
elif ! grep -q "$wrong" "$work/messages"; then
  echo "FAIL: $wrong does not compile, but not for want of it: $(head -n 3 "$work/messages")"
  failures=1
else
  echo "PASS: $wrong is not found"
fi
if compiles "$right"; then
  echo "PASS: $right is found"
else
  echo "FAIL: $right does not compile: $(head -n 3 "$work/messages")"
  failures=1
fi
exit "$failures"
