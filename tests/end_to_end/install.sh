#!/usr/bin/env bash
# The install: `cmake --install` of the build into a temporary folder with DESTDIR puts
# there exactly the program, its GPU check, its two pictures, the desktop entry, the icon
# at 48, 64, 128 and 256 pixels, the man page, the AppStream metainfo and the licence (no
# test, no benchmark); the desktop entry and the metainfo validate; the man page names
# every option of --help. Under a private X server, the installed program started from an empty folder
# through the desktop entry's command shows its pictures and ends on Escape with exit code
# 0, and started there without --pictures it fails as a missing picture does, standard
# error naming where its own pictures are. Prints PASS or FAIL per check; the exit code is
# 1 when any check failed.
#
# Usage: install.sh <build folder>
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 <build folder>" >&2
  exit 2
fi
build=$(realpath "$1")
for tool in cmake desktop-file-validate appstreamcli identify Xvfb xdotool import convert setsid; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
# The build's install folders (GNUInstallDirs leaves those that follow the data root empty).
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
prefix=$(cached CMAKE_INSTALL_PREFIX) bindir=$(cached CMAKE_INSTALL_BINDIR) libexecdir=$(cached CMAKE_INSTALL_LIBEXECDIR)
dataroot=$(cached CMAKE_INSTALL_DATAROOTDIR)
datadir=$(cached CMAKE_INSTALL_DATADIR) mandir=$(cached CMAKE_INSTALL_MANDIR) docdir=$(cached CMAKE_INSTALL_DOCDIR)
datadir=${datadir:-$dataroot} mandir=${mandir:-$dataroot/man} docdir=${docdir:-$dataroot/doc/alphablend}
bitmaps=$build/run
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dest=$work/dest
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
  "$root/$mandir/man1/alphablend.1" "${metainfo:-$root/$datadir/metainfo/(none).metainfo.xml}"
  "$root/$docdir/copyright")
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
if out=$(appstreamcli validate --no-net "${metainfo:-/nonexistent}" 2>&1); then pass "appstreamcli validate"; else
  fail "appstreamcli validate: $(tr '\n' ' ' <<<"$out")"
fi
man_text=$(sed 's/\\-/-/g' "$root/$mandir/man1/alphablend.1" 2>/dev/null || true)
unnamed=""
for option in $("$program" --help | grep -oE '^ +(-h, )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
  grep -q -- "$option" <<<"$man_text" || unnamed+=" $option"
done
if [[ -z $unnamed ]]; then pass "the man page names every option of --help"; else
  fail "the man page lacks$unnamed"
fi

# ---- The installed program under an X server, started in an empty folder.
use_screen 640 480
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

# Without --pictures the empty folder has no pictures: the failure box, and the way to the
# installed ones on standard error.
program_args=()
mkdir "$work/no-pictures"
start_program "$work/no-pictures"
if box_closed_by_return "no pictures"; then
  pictures=$root/$datadir/alphablend
  expected_errors="cannot use qz_logo.bmp in $work/no-pictures: there is no such file
the demo's own pictures are in $pictures: alphablend --pictures $pictures
Alpha Blending: DDLoadBitmap FAILED"
  if [[ $exit_code == 0 && $(cat "$work/no-pictures/stderr") == "$expected_errors" ]]; then
    pass "no pictures: the failure box, exit code 0, standard error names the installed pictures' folder"
  else
    fail "no pictures: exit code $exit_code, standard error: $(tr '\n' '|' <"$work/no-pictures/stderr")"
  fi
fi
stop_xvfb

exit $((failures > 0))
