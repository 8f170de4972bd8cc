#!/usr/bin/env bash
# The include rules of the layout: every quoted include of every source file outside the
# tests, benchmarks, fuzzer and tools points down or sideways into a folder its own folder
# may use (never into tests/, tools/, bench/ or fuzz/), so no part reaches back into one built on it. Prints each include that breaks a
# rule and exits 1 when there is one.
#
# Usage: include_layers.sh [source tree]
set -euo pipefail
cd "${1:-$(dirname "${BASH_SOURCE[0]}")/../..}"

api=platform/api/ pixels=platform/pixels/ testing=platform/testing/
host='platform/host/[^/]+$'  # the contract and what hosts share, not a host's own folder

# The folders each file may include from, as regular expressions on the included path, by
# the file's own path; the first pattern that matches the file decides.
rules=(
  "^platform/api/ -> $api"
  "^platform/pixels/ -> $api $pixels"
  "^platform/testing/ -> $api $testing"
  "^platform/standin/ -> $api $pixels $testing platform/host/host\.h$ platform/standin/"
  "^platform/host/headless/ -> $api $pixels $host $testing platform/host/headless/"
  "^platform/host/sdl/ -> $api $pixels $host platform/host/sdl/"
  "^platform/host/[^/]+$ -> $api $pixels $host"
  "^display/ -> $api display/"
  "^blend/ -> $api blend/"
  "^app/(main\.cpp|gpu_check_main\.cpp|command_line\.(h|cpp))$ -> $api app/ display/ blend/ $host platform/host/sdl/"
  "^app/ -> $api app/ display/ blend/"
)

broken=0
while IFS= read -r file; do
  allowed=""
  for rule in "${rules[@]}"; do
    if [[ $file =~ ${rule%% -> *} ]]; then
      allowed=${rule#* -> }
      break
    fi
  done
  if [[ -z $allowed ]]; then
    echo "$file: in no layer"
    broken=1
    continue
  fi
  while IFS= read -r included; do
    ok=0
    for pattern in $allowed; do
      [[ $included =~ ^($pattern) ]] && ok=1 && break
    done
    if ((ok == 0)); then
      echo "$file includes $included"
      broken=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find platform app display blend -name '*.h' -o -name '*.cpp' | sort)

((broken == 0)) && echo "every include points down"
exit "$broken"
