# The two arguments of an end-to-end script that sources lib.sh, checked before it:
# sourced as `source arguments.sh "$@"` by a script that has listed the tools it needs in
# `tools`; sets `program` and `bitmaps`, or ends the script.
if (($# != 2)); then
  echo "usage: $0 <program> <folder holding qz_logo.bmp and qz_bkgrnd.bmp>" >&2
  exit 2
fi
program=$(realpath "$1")
bitmaps=$(realpath "$2")
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
for file in qz_logo.bmp qz_bkgrnd.bmp; do
  [[ -f $bitmaps/$file ]] || { echo "FAIL: $bitmaps/$file is missing"; exit 1; }
done
