#!/usr/bin/env bash
# scripts/deps on a machine without apt-get: with dpkg there (its packages not known to it)
# and with neither, `scripts/deps run` installs nothing, says so, asks pkg-config for each
# library and ends with exit code 0 when pkg-config finds them all; one library it does
# not find is named and the exit code is 1. Every program the script runs is the machine's
# own, found on a PATH of links that leaves apt-get (and dpkg) out, except pkg-config and
# dpkg-query, which are stand-ins here. Prints PASS or FAIL per check; the exit code is 1
# when any check failed.
#
# Usage: deps_without_apt.sh <scripts/deps>
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 <scripts/deps>" >&2
  exit 2
fi
deps=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/alphablend-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
pass() { echo "PASS: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

libraries=(sdl2 SDL2_ttf fontconfig x11 xcb xcb-shm wayland-client)
notice="scripts/deps: no apt-get or dpkg here, so nothing is installed"

# machine <name> <program to leave out...>: a folder $work/<name>/bin of links to every
# program on PATH but those named and the stand-ins, the first of a name on PATH winning.
machine() {
  local bin=$work/$1/bin folders folder program name
  local -A taken=([pkg-config]=1 [dpkg-query]=1)
  local programs=()
  shift
  for name in "$@"; do taken[$name]=1; done
  IFS=: read -ra folders <<<"$PATH"
  for folder in "${folders[@]}"; do
    for program in "$folder"/*; do
      name=${program##*/}
      [[ -x $program && ! -d $program && -z ${taken[$name]:-} ]] || continue
      taken[$name]=1
      programs+=("$program")
    done
  done
  mkdir -p "$bin"
  ln -s -t "$bin" -- "${programs[@]}"
  # pkg-config: each question written down; a library named in $MISSING_LIBRARY is not found.
  cat >"$bin/pkg-config" <<'EOF'
#!/bin/sh
echo "$*" >>"$PKG_CONFIG_ASKED"
[ "$1" = --exists ] && [ "$2" != "${MISSING_LIBRARY:-}" ]
EOF
  chmod +x "$bin/pkg-config"
}

# with_dpkg <name>: dpkg-query of a dpkg that knows none of the packages.
with_dpkg() {
  cat >"$work/$1/bin/dpkg-query" <<'EOF'
#!/bin/sh
echo "dpkg-query: no packages found matching $*" >&2
exit 1
EOF
  chmod +x "$work/$1/bin/dpkg-query"
}

# run_deps <name> [MISSING_LIBRARY]: runs `scripts/deps run` on that machine; sets status,
# and leaves its standard error and pkg-config's questions in $work/<name>.
run_deps() {
  : >"$work/$1/asked"
  status=0
  env -i PATH="$work/$1/bin" HOME="$work/$1" PKG_CONFIG_ASKED="$work/$1/asked" MISSING_LIBRARY="${2:-}" \
    "$deps" run >"$work/$1/stdout" 2>"$work/$1/stderr" || status=$?
}

# expect_found <case> <name>: the run installed nothing, said so, asked pkg-config for
# every library and ended with exit code 0.
expect_found() {
  local library unasked=()
  for library in "${libraries[@]}"; do
    grep -qx -- "--exists $library" "$work/$2/asked" || unasked+=("$library")
  done
  if ((status == 0)) && grep -qF "$notice" "$work/$2/stderr" && ((${#unasked[@]} == 0)) &&
    ! grep -q "^Installing" "$work/$2/stdout"; then
    pass "$1: the notice, pkg-config asked for every library, exit code 0"
  else
    fail "$1: exit code $status, libraries pkg-config was not asked for: ${unasked[*]:-none}," \
      "standard output: $(tr '\n' ' ' <"$work/$2/stdout"), standard error: $(tr '\n' ' ' <"$work/$2/stderr")"
  fi
}

machine dpkg apt-get
with_dpkg dpkg
run_deps dpkg
expect_found "dpkg without apt-get" dpkg

machine bare apt-get dpkg
run_deps bare
expect_found "neither apt-get nor dpkg" bare

run_deps bare xcb-shm
if ((status == 1)) && grep -qF "scripts/deps: not found: xcb-shm (pkg-config)" "$work/bare/stderr"; then
  pass "a library pkg-config does not find: named, exit code 1"
else
  fail "a library pkg-config does not find: exit code $status, standard error: $(tr '\n' ' ' <"$work/bare/stderr")"
fi

((failures == 0))
