#!/bin/sh
# The Windows zip under Wine, headless: its contents, its capture against the native one
# byte for byte, and show.exe in a window under Xvfb (menu, "2", graphics, closed, exit 0).
#
#   scripts/test-windows.sh ZIP NATIVE_BUILD_DIR
#
# The zip comes from scripts/build-windows.sh; the native tree must be built (show-capture,
# its data and the tests' x11probe).
set -u
src=$(cd "$(dirname "$0")/.." && pwd)
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
native=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all
. "$src/scripts/checks.sh"

folder=$work/unzipped/lumbo-windows-x86_64
contents() {
  mkdir -p "$work/unzipped" && (cd "$work/unzipped" && unzip -q "$zip") || return 1
  for f in lumbo.exe show-capture.exe show-data.exe README.txt data.dat introtxt.txt "lumbo(c).s3m" \
           SDL2.dll libopenmpt-0.dll; do
    [ -f "$folder/$f" ] || { echo "missing $f"; return 1; }
  done
}
check "the zip holds the programs, their DLLs, the data and the README" contents

capture_same() {
  "$native/tools/capture/show-capture" --data "$native/data" "$work/capture-native" > /dev/null || return 1
  (cd "$folder" && wine ./show-capture.exe --data . "$work/capture-wine") > /dev/null 2>&1 || return 1
  diff -r -q "$work/capture-native" "$work/capture-wine"
}
check "show-capture.exe under Wine writes the native capture's frames and audio, byte for byte" capture_same

data_same() {
  (cd "$folder" && wine ./show-data.exe build "$work/data-wine") > /dev/null 2>&1 || return 1
  for f in data.dat introtxt.txt "lumbo(c).s3m"; do cmp "$native/data/$f" "$work/data-wine/$f" || return 1; done
}
check "show-data.exe under Wine makes the native data files" data_same

# The Wine server of the runs above has no display: the window's run must start its own.
wineserver -w
mkdir -p "$work/elsewhere"
check "lumbo.exe under Wine: menu, 2, graphics, closed with exit code 0" \
  "$src/scripts/window-check.sh" "$native/tests/x11probe" "$work/elsewhere" wine "$folder/lumbo.exe"

report windows
