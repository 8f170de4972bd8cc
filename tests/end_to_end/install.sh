#!/usr/bin/env bash
# The install: `cmake --install` of the build into a temporary folder with DESTDIR (its
# name holding a quote and a space) puts there exactly the program, its GPU check, its two
# pictures, the desktop entry, the icon at 48, 64, 128 and 256 pixels, the man page and the
# changelog compressed, the AppStream metainfo and the copyright (no test, no benchmark);
# the desktop entry and the metainfo validate (with and without the address options); the
# man page names every option of --help and every method's key; the README opens with the
# shared description.
# Under a private X server of 1024 x 768 (the GPU check asked), the installed program
# started from an empty folder through the desktop entry's command shows its pictures and
# ends on Escape with exit code 0 and nothing on standard error; started there without
# --pictures it shows the installed pictures and says it read them there; with an
# installed picture broken it fails, the hint naming the installed folder in words the
# shell reads back; with the installed pictures gone it fails as a missing picture does.
# `make deb` without a maintainer builds nothing; with one it gives a package lintian has
# nothing to say about, with the changelog and the compressed man page, the same bytes
# when built again. Prints PASS or FAIL per check; the exit code is 1 when any check
# failed.
#
# Usage: install.sh <build folder>
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 <build folder>" >&2
  exit 2
fi
build=$(realpath "$1")
for tool in cmake make lintian dpkg-deb desktop-file-validate appstreamcli identify Xvfb xdotool import convert setsid; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
# The build's install folders (GNUInstallDirs leaves those that follow the data root empty).
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
prefix=$(cached CMAKE_INSTALL_PREFIX) bindir=$(cached CMAKE_INSTALL_BINDIR) libexecdir=$(cached CMAKE_INSTALL_LIBEXECDIR)
dataroot=$(cached CMAKE_INSTALL_DATAROOTDIR)
datadir=$(cached CMAKE_INSTALL_DATADIR) mandir=$(cached CMAKE_INSTALL_MANDIR) docdir=$(cached CMAKE_INSTALL_DOCDIR)
datadir=${datadir:-$dataroot} mandir=${mandir:-$dataroot/man} docdir=${docdir:-$dataroot/doc/alphablend}
bitmaps=$build/run
source_dir=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../..")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dest="$work/it's here/dest"
root=$dest$prefix
program=$root/$bindir/alphablend

if DESTDIR=$dest cmake --install "$build" >"$work/install.log" 2>&1; then
  pass "cmake --install with DESTDIR"
else
  fail "cmake --install with DESTDIR: $(tail -n 3 "$work/install.log" | tr '\n' ' ')"
fi

# ---- The files.
metainfo=$(find "$root/$datadir/metainfo" -name '*.metainfo.xml' 2>/dev/null | head -n 1 || true)
desktop=$root/$datadir/applications/alphablend.desktop
expected=("$program" "$root/$libexecdir/alphablend/alphablend-gpu-check" "$root/$datadir/alphablend/qz_logo.bmp" "$root/$datadir/alphablend/qz_bkgrnd.bmp" "$desktop"
  "$root/$mandir/man1/alphablend.1.gz" "${metainfo:-$root/$datadir/metainfo/(none).metainfo.xml}"
  "$root/$docdir/copyright" "$root/$docdir/changelog.gz")
for size in 48 64 128 256; do expected+=("$root/$datadir/icons/hicolor/${size}x$size/apps/alphablend.png"); done
installed=$(find "$dest" -type f -o -type l | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [[ $installed == "$wanted" ]]; then
  pass "the installed files are exactly the ${#expected[@]} expected"
else
  fail "installed files: $(diff <(echo "$wanted") <(echo "$installed") | grep '^[<>]' | tr '\n' ' ')"
fi
for size in 48 64 128 256; do
  icon=$root/$datadir/icons/hicolor/${size}x$size/apps/alphablend.png
  # Decoded by ImageMagick at its size; colour type 6 (RGBA) in its header, byte 25.
  got="$(identify -format '%m %wx%h' "$icon" 2>/dev/null || true) colour type $(od -An -tu1 -j25 -N1 "$icon" | tr -d ' ')"
  if [[ $got == "PNG ${size}x$size colour type 6" ]]; then pass "the icon at $size: $got"; else
    fail "the icon at $size: '$got'"
  fi
done
cmp -s "$root/$datadir/alphablend/qz_logo.bmp" "$bitmaps/qz_logo.bmp" &&
  cmp -s "$root/$datadir/alphablend/qz_bkgrnd.bmp" "$bitmaps/qz_bkgrnd.bmp" &&
  pass "the installed pictures are the ones drawn" || fail "the installed pictures differ from $bitmaps"
if [[ -x $program && $("$program" --version) == "alphablend "* ]]; then pass "the installed program answers --version"; else
  fail "the installed program does not answer --version"
fi

if out=$(desktop-file-validate "$desktop" 2>&1) && [[ -z $out ]]; then pass "desktop-file-validate"; else
  fail "desktop-file-validate: $out"
fi
# Where no home page is given, AppStream from 1.0 on (trixie) warns that there is none,
# which is all it may say: true when the validator's output holds that warning alone.
only_no_homepage() {
  [[ $(grep -E '^[EW]: ' <<<"$1") =~ ^W:\ [^$'\n']*:\ url-homepage-missing$ ]]
}
# The metainfo offline, as installed (no address given) and configured with the addresses.
validate_metainfo() {
  if out=$(appstreamcli validate --no-net --pedantic "${2:-/nonexistent}" 2>&1); then
    pass "appstreamcli validate --pedantic, $1"
  elif [[ $1 == "no address given" ]] && only_no_homepage "$out"; then
    pass "appstreamcli validate --pedantic, $1: only url-homepage-missing"
  else
    fail "appstreamcli validate --pedantic, $1: $(tr '\n' ' ' <<<"$out")"
  fi
}
validate_metainfo "no address given" "$metainfo"
addresses=(-DALPHABLEND_HOMEPAGE=https://alphablend.test -DALPHABLEND_SCREENSHOT=https://alphablend.test/shot.png)
if cmake -S "$source_dir" -B "$work/addresses" "${addresses[@]}" >"$work/addresses.log" 2>&1; then
  with_addresses=$(find "$work/addresses/packaging" -name '*.metainfo.xml' | head -n 1)
  validate_metainfo "with the home page and screenshot" "$with_addresses"
  grep -q '<url type="homepage">https://alphablend.test</url>' "$with_addresses" &&
    grep -q '<image>https://alphablend.test/shot.png</image>' "$with_addresses" &&
    pass "the metainfo names the home page and screenshot given" ||
    fail "the metainfo lacks the home page or screenshot given"
else
  fail "cmake with the address options: $(tail -n 3 "$work/addresses.log" | tr '\n' ' ')"
fi
man_text=$(zcat "$root/$mandir/man1/alphablend.1.gz" 2>/dev/null | sed 's/\\-/-/g' || true)
unnamed=""
for option in $("$program" --help | grep -oE '^ +(-h, )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
  grep -q -- "$option" <<<"$man_text" || unnamed+=" $option"
done
if [[ -z $unnamed ]]; then pass "the man page names every option of --help"; else
  fail "the man page lacks$unnamed"
fi
# Its keys are the README's table of them, which must hold every method's key: those the
# help names, "F1 to F5 and F8".
method_keys=$("$program" --help | sed -n 's/^Keys: \(.*\) pick the method.*/\1/p' | sed 's/, /\n/g; s/ and /\n/g')
unnamed=""
while read -r keys; do
  if [[ $keys =~ ^F([0-9]+)\ to\ F([0-9]+)$ ]]; then keys=$(seq -f 'F%g' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"); fi
  for key in $keys; do grep -qxF "\\fB$key\\fR" <<<"$man_text" || unnamed+=" $key"; done
done <<<"$method_keys"
if [[ -n $method_keys && -z $unnamed ]]; then pass "the man page names every method's key: $(tr '\n' ' ' <<<"$method_keys")"; else
  fail "the man page lacks the keys$unnamed (the help names '$method_keys')"
fi
# The README opens with the paragraphs the package, the man page and the metainfo share.
description=$source_dir/packaging/description.txt
if out=$(diff <(sed -n "3,$((2 + $(wc -l <"$description")))p" "$source_dir/README.md") "$description"); then
  pass "the README opens with the shared description"
else
  fail "the README's opening and packaging/description.txt differ: $(tr '\n' '|' <<<"$out")"
fi

# ---- The installed program under an X server, started in an empty folder, on a screen
# the picture is scaled to, so that the GPU check is asked.
use_screen 1024 768
# The desktop entry's command, its paths taken inside DESTDIR.
exec_line=$(sed -n 's/^Exec=//p' "$desktop" | head -n 1)
eval "command_words=($exec_line)"
for i in "${!command_words[@]}"; do
  [[ ${command_words[i]} == "$prefix"/* ]] && command_words[i]=$dest${command_words[i]}
done
program=${command_words[0]}
program_args=("${command_words[@]:1}")
mkdir "$work/elsewhere"
start_program "$work/elsewhere"
picture_checks "the desktop entry's command"
end_with_escape "the desktop entry's command" "$work/elsewhere"
stderr_clean "the desktop entry's command" "$work/elsewhere"

# Without --pictures the empty folder has no pictures: the installed ones are read, and
# standard error says so.
pictures=$root/$datadir/alphablend
program_args=()
mkdir "$work/no-pictures"
start_program "$work/no-pictures"
picture_checks "no pictures in the folder"
end_with_escape "no pictures in the folder" "$work/no-pictures"
expected_errors="qz_logo.bmp is not in $work/no-pictures: read the installed one in $pictures
qz_bkgrnd.bmp is not in $work/no-pictures: read the installed one in $pictures"
if [[ $(cat "$work/no-pictures/stderr") == "$expected_errors" ]]; then
  pass "no pictures in the folder: standard error names the installed pictures' folder, and nothing else"
else
  fail "no pictures in the folder: standard error: $(tr '\n' '|' <"$work/no-pictures/stderr")"
fi

# failure_run <name> <expected standard error>: the program in a new empty folder, which
# must fail with the failure box, exit code 0 and that standard error (the hint's line
# left out, checked on its own).
failure_run() {
  mkdir "$work/$1"
  start_program "$work/$1"
  box_closed_by_return "$1" || return 0
  if [[ $exit_code == 0 && $(grep -v "^the demo's own pictures are in " "$work/$1/stderr") == "$2" ]]; then
    pass "$1: the failure box, exit code 0, standard error as expected"
  else
    fail "$1: exit code $exit_code, standard error: $(tr '\n' '|' <"$work/$1/stderr")"
  fi
}

# An installed picture broken: the current folder's answer stands, with the hint, which
# the shell reads back as the command for the installed folder (its name has a quote).
cp "$pictures/qz_bkgrnd.bmp" "$work/background.bmp"
head -c 100 "$work/background.bmp" >"$pictures/qz_bkgrnd.bmp"
failure_run "an installed picture broken" "qz_logo.bmp is not in $work/an installed picture broken: read the installed one in $pictures
cannot use qz_bkgrnd.bmp in $work/an installed picture broken: there is no such file
Alpha Blending: DDLoadBitmap FAILED"
hint=$(grep "^the demo's own pictures are in $pictures: " "$work/an installed picture broken/stderr" || true)
hint_words=()
if eval "hint_words=(${hint#*: })" 2>/dev/null && [[ ${#hint_words[@]} == 3 && ${hint_words[0]} == alphablend && ${hint_words[1]} == --pictures &&
  ${hint_words[2]} == "$pictures" ]]; then
  pass "the hint, read back by the shell, names the installed folder"
else
  fail "the hint, read back by the shell: ${hint_words[*]} (the hint: '$hint')"
fi
mv "$work/background.bmp" "$pictures/qz_bkgrnd.bmp"

# With the installed pictures gone too, the program fails as a missing picture does.
mkdir "$work/put-away"
mv "$pictures"/*.bmp "$work/put-away/"
failure_run "no pictures anywhere" "cannot use qz_logo.bmp in $work/no pictures anywhere: there is no such file
Alpha Blending: DDLoadBitmap FAILED"
grep -q "^the demo's own pictures" "$work/no pictures anywhere/stderr" &&
  fail "no pictures anywhere: a hint naming a folder without them" || pass "no pictures anywhere: no hint"
mv "$work/put-away"/*.bmp "$pictures/"
stop_xvfb

# ---- The Debian package, built by make deb as a packager would (twice, in two folders).
deb_build() { # deb_build <folder>: make deb into it, as the test's maintainer, at a fixed time
  DEBFULLNAME="alphablend test build" DEBEMAIL=test-build@example.org SOURCE_DATE_EPOCH=1700000000 \
    make -C "$source_dir" deb DEB_BUILD="$1" JOBS=4 >"$1.log" 2>&1
}
if env -u DEBFULLNAME -u DEBEMAIL make -C "$source_dir" deb DEB_BUILD="$work/deb-nobody" >"$work/deb-nobody.log" 2>&1 ||
  ! grep -q 'set DEBFULLNAME and DEBEMAIL' "$work/deb-nobody.log" || [[ -e $work/deb-nobody ]]; then
  fail "make deb without DEBFULLNAME and DEBEMAIL: $(tail -n 2 "$work/deb-nobody.log" | tr '\n' ' ')"
else
  pass "make deb without DEBFULLNAME and DEBEMAIL: says so, builds nothing"
fi
if deb_build "$work/deb-1" && deb_build "$work/deb-2"; then
  package=$(ls "$work/deb-1"/alphablend_*.deb)
  out=$(lintian -EIL +pedantic "$package" 2>&1 | grep -v '^running with root privileges' || true)
  # The package gives no home page: the tag of a validator that wants one is all it may get.
  appstream=$(appstreamcli validate --no-net "$(find "$work/deb-1/packaging" -name '*.metainfo.xml')" 2>&1 || true)
  if [[ -z $out ]]; then
    pass "lintian -EIL +pedantic: no tag"
  elif [[ $out == "W: alphablend: appstream-metadata-validation-failed "* && $out != *$'\n'* ]] &&
    only_no_homepage "$appstream"; then
    pass "lintian -EIL +pedantic: only appstream-metadata-validation-failed, for url-homepage-missing"
  else
    fail "lintian -EIL +pedantic: $(tr '\n' '|' <<<"$out")"
  fi
  contents=$(dpkg-deb -c "$package")
  for file in ./usr/share/doc/alphablend/changelog.gz ./usr/share/man/man1/alphablend.1.gz; do
    grep -q " $file\$" <<<"$contents" && pass "the package holds $file" || fail "the package lacks $file"
  done
  cmp -s "$package" "$work/deb-2/${package##*/}" && pass "two builds of the package are the same bytes" ||
    fail "two builds of the package differ: $(cmp "$package" "$work/deb-2/${package##*/}" 2>&1)"
else
  fail "make deb: $(tail -n 3 "$work/deb-1.log" "$work/deb-2.log" 2>/dev/null | tr '\n' ' ')"
fi

exit $((failures > 0))
