#!/usr/bin/env bash
# The MMX blender's object code holds MMX instructions on MMX registers: its multiplies
# (pmullw) on %mm registers and emms to hand them back; no other blender's object uses an
# MMX register, as they are built for the architecture's baseline.
#
# Usage: mmx_object_code.sh OBJDUMP OBJECT...   (the blend library's objects)
set -euo pipefail
if (($# < 2)); then
  echo "usage: $0 OBJDUMP OBJECT..." >&2
  exit 2
fi
objdump=$1
shift
mmx=
others=()
for object in "$@"; do
  case $object in
    */alpha_mmx.cpp.o) mmx=$object ;;
    *) others+=("$object") ;;
  esac
done
if [ -z "$mmx" ]; then
  echo "FAIL: no alpha_mmx object among: $*" >&2
  exit 1
fi
code=$("$objdump" -d --no-show-raw-insn "$mmx")
status=0
if ! grep -qE 'pmullw +%mm[0-7],%mm[0-7]' <<<"$code"; then
  echo "FAIL: $mmx has no pmullw on MMX registers" >&2
  status=1
fi
if ! grep -qE '\bemms\b' <<<"$code"; then
  echo "FAIL: $mmx has no emms" >&2
  status=1
fi
for object in "${others[@]}"; do
  if grep -qE '%mm[0-7]\b' <<<"$("$objdump" -d --no-show-raw-insn "$object")"; then
    echo "FAIL: $object uses an MMX register" >&2
    status=1
  fi
done
((status == 0)) && echo "$mmx: pmullw on MMX registers and emms; no other blender uses them"
exit $status
