#!/bin/bash
# The Windows zip under Wine, headless: its contents, licences and resources, one C++
# runtime, its capture against the native one byte for byte, folders named in several
# scripts, and lumbo.exe in a window under Xvfb (menu, "2", graphics, F12, closed, exit 0).
#
#   scripts/test-windows.sh ZIP NATIVE_BUILD_DIR
#
# The zip comes from scripts/build-windows.sh; the native tree must be built (lumbo-capture,
# its data and the tests' x11probe).
set -u
src=$(cd "$(dirname "$0")/.." && pwd)
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
native=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all
# Wine's state in the Windows build's cache, as the build keeps it: the home folder is left alone.
usual_cache=${LUMBO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumbo-windows}
export WINEPREFIX="$usual_cache/wine" WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
host=x86_64-w64-mingw32
. "$src/scripts/checks.sh"

folder=$work/unzipped/lumbo-windows-x86_64
contents() {
  mkdir -p "$work/unzipped" && (cd "$work/unzipped" && unzip -q "$zip") || return 1
  for f in lumbo.exe lumbo-capture.exe lumbo-data.exe README.txt VERSIONS.txt LICENSE.txt data.dat introtxt.txt \
           "lumbo(c).s3m"; do
    [ -f "$folder/$f" ] || { echo "missing $f"; return 1; }
  done
}
check "the zip holds the programs, the data, the README, the versions and the licence" contents

# Each program links the C++ runtime in, libopenmpt with it: no runtime DLL is named and
# none is shipped, so exceptions from libopenmpt's C++ interface meet the same runtime.
one_runtime() {
  for exe in "$folder/"*.exe; do
    imports=$($host-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
    [ -n "$imports" ] || { echo "$exe: no imports read"; return 1; }
    if echo "$imports" | grep -i -E '^(libstdc\+\+|libgcc|libwinpthread|libopenmpt|SDL2)'; then
      echo "$(basename "$exe") imports the above"
      return 1
    fi
  done
  if find "$folder" -maxdepth 1 -iname '*.dll' | grep .; then echo "DLLs shipped beside the programs"; return 1; fi
}
check "one C++ runtime: no program imports a runtime or library DLL, none is shipped (objdump -p)" one_runtime

# Every library linked in has its licence text, naming its version and Debian source. The
# table is what the programs link; VERSIONS.txt's packages must each have a text too.
licences() {
  while IFS='|' read -r file marker; do
    text=$folder/LICENSES/$file
    [ -s "$text" ] || { echo "no licence text LICENSES/$file"; return 1; }
    head -n 2 "$text" | grep -q "linked into" || { echo "LICENSES/$file does not say what it is"; return 1; }
    # Which programs hold it, as their links took it: SDL2 only the show, libopenmpt not the data tool.
    case $file in
      SDL2.txt) holders="lumbo.exe." ;;
      libopenmpt.txt) holders="lumbo.exe and lumbo-capture.exe." ;;
      *) holders="lumbo.exe, lumbo-capture.exe and lumbo-data.exe." ;;
    esac
    head -n 1 "$text" | tr -d '\r' | grep -q -F "linked into $holders" || { echo "LICENSES/$file: $(head -n 1 "$text")"; return 1; }
    head -n 2 "$text" | grep -q "Debian" || { echo "LICENSES/$file names no Debian source"; return 1; }
    grep -q -F "$marker" "$text" || { echo "LICENSES/$file lacks: $marker"; return 1; }
  done <<'TABLE'
SDL2.txt|This software is provided 'as-is', without any express or implied
SDL2.txt|Copyright (c) 2016, Adrien Descamps
SDL2.txt|HIDAPI can be used under one of three licenses.
SDL2.txt|Files: src/libm/*
SDL2.txt|Files: src/render/SDL_yuv_sw.c
libopenmpt.txt|Redistribution and use in source and binary forms
libpng.txt|PNG Reference Library License
zlib.txt|This software is provided 'as-is', without any express or implied
winpthreads.txt|Permission is hereby granted, free of charge
mingw-w64-runtime.txt|ZPL
GCC-runtime.txt|GCC RUNTIME LIBRARY EXCEPTION
TABLE
  for package in $(sed -n 's/.*(Debian source package \([^)]*\)).*/\1/p; s/.* source package \([^ ]*\) .*/\1/p' "$folder/VERSIONS.txt"); do
    grep -l -q "package $package " "$folder/LICENSES/"*.txt || { echo "no licence text names $package"; return 1; }
  done
  grep -q "MIT" "$folder/LICENSE.txt" || { echo "LICENSE.txt is not the MIT licence"; return 1; }
  # A text a notice points to on a Debian system is in the zip: Windows has no such folder.
  for text in $(cat "$folder/LICENSES/"*.txt | grep -o '/usr/share/common-licenses/[A-Za-z0-9.+_-]*[A-Za-z0-9]' | sed 's|.*/||' | sort -u); do
    cmp -s <(tr -d '\r' < "$folder/LICENSES/common-licenses/$text.txt") "/usr/share/common-licenses/$text" ||
      { echo "LICENSES/common-licenses/$text.txt is not the text a notice names"; return 1; }
  done
  grep -q -F "Apache License" "$folder/LICENSES/common-licenses/Apache-2.0.txt" || { echo "no Apache-2.0 text"; return 1; }
}
check "LICENSES/ has each linked library's licence, version and Debian source" licences

versions() {
  # Each with its Debian version (revision and all, as a scanner matches it) and what security
  # fixes that version carries over its upstream release, counted as named.
  for package in libsdl2 libopenmpt libpng1.6 zlib mingw-w64; do
    line=$(tr -d '\r' < "$folder/VERSIONS.txt" | grep "^[^ ].* [0-9][^ ]*-[^ ]* (Debian source package $package): ") ||
      { echo "VERSIONS.txt lacks $package with its Debian revision"; return 1; }
    case $line in
      *": no security fix named in its changelog over upstream "*) ;;
      *" security fixes over upstream "*" patches: CVE-"*)
        count=${line##*): }
        count=${count%% *}
        [ "$(echo "${line##*patches: }" | tr ',' '\n' | grep -c CVE-)" -eq "$count" ] ||
          { echo "the count does not match the fixes named: $line"; return 1; } ;;
      *) echo "no word on security fixes: $line"; return 1 ;;
    esac
  done
  # A newer version named but not built must list what it fixes.
  if grep -q "whose source did not download" "$folder/VERSIONS.txt"; then
    grep -q "missing here" "$folder/VERSIONS.txt" && grep -q -E "CVE|\(no binary package" "$folder/VERSIONS.txt" ||
      { echo "a newer version is named without its fixes"; return 1; }
  fi
}
check "VERSIONS.txt names each library's version and source, and the fixes a newer one has" versions

resources() {
  for program in lumbo lumbo-capture lumbo-data; do
    exe=$folder/$program.exe
    listing=$(wrestool -l "$exe") || return 1
    echo "$listing" | grep -q "type=group_icon" || { echo "$program.exe: no icon"; return 1; }
    echo "$listing" | grep -q "type=version" || { echo "$program.exe: no version information"; return 1; }
    sheet=$(wrestool -x --raw --type=16 "$exe" | tr -d '\000')
    for s in ProductNameLumbo "FileDescriptionLumbo" "ProductVersion[0-9]" "OriginalFilename$program.exe"; do
      echo "$sheet" | grep -q "$s" || { echo "$program.exe: version sheet lacks $s"; return 1; }
    done
    # The application manifest Windows reads at start (resource 1 of type 24): real pixels
    # on every monitor, Windows 7 to 11, UTF-8, long paths.
    wrestool -x --raw --type=24 --name=1 "$exe" > "$work/$program.manifest" && [ -s "$work/$program.manifest" ] ||
      { echo "$program.exe: no manifest"; return 1; }
    xmllint --noout "$work/$program.manifest" || return 1
    for element in '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>' \
        '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>' \
        '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>' \
        '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
        '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' \
        '{1f676c76-80e1-4239-95bb-83d0f6d0da78}' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' \
        'requestedExecutionLevel level="asInvoker"'; do
      grep -q -F "$element" "$work/$program.manifest" || { echo "$program.exe's manifest lacks $element"; return 1; }
    done
  done
  # Every size drawn for the desktop, 16 to 256 px.
  wrestool -x --type=14 "$folder/lumbo.exe" > "$work/lumbo.ico" || return 1
  for size in 16 24 32 48 64 128 256; do
    icotool -l "$work/lumbo.ico" | grep -q -- "--width=$size " || { echo "no $size px icon"; return 1; }
  done
}
check "lumbo.exe carries the show's icon and its version information" resources

capture_same() {
  "$native/tools/capture/lumbo-capture" --data "$native/data" "$work/capture-native" > /dev/null || return 1
  (cd "$folder" && wine ./lumbo-capture.exe --data . "$work/capture-wine") > /dev/null 2>&1 || return 1
  diff -r -q "$work/capture-native" "$work/capture-wine"
}
check "lumbo-capture.exe under Wine writes the native capture's frames and audio, byte for byte" capture_same

data_same() {
  (cd "$folder" && wine ./lumbo-data.exe build "$work/data-wine") > /dev/null 2>&1 || return 1
  for f in data.dat introtxt.txt "lumbo(c).s3m"; do cmp "$native/data/$f" "$work/data-wine/$f" || return 1; done
}
check "lumbo-data.exe under Wine makes the native data files" data_same

# A module libopenmpt's loader refuses (a format version it does not know) throws inside
# its C++ interface: caught and reported exactly as the native capture does.
damaged_module() {
  mkdir -p "$work/damaged"
  cp "$native/data/"* "$work/damaged/"
  printf '\011' | dd of="$work/damaged/lumbo(c).s3m" bs=1 seek=42 conv=notrunc 2>/dev/null
  "$native/tools/capture/lumbo-capture" --data "$work/damaged" --to 3 "$work/damaged-native" 2> "$work/native.err"
  native_code=$?
  (cd "$work/damaged" && wine "$folder/lumbo-capture.exe" --data . --to 3 "$work/damaged-wine") 2> "$work/wine.err"
  wine_code=$?
  [ "$native_code" -eq "$wine_code" ] || { echo "exit $wine_code, natively $native_code"; return 1; }
  grep -q "damaged (not a module the show can play)" "$work/native.err" || { echo "native:"; cat "$work/native.err"; return 1; }
  [ "$(sed 's/ (looked in:.*//' "$work/wine.err" | tr -d '\r')" = "$(sed 's/ (looked in:.*//' "$work/native.err")" ] ||
    { echo "Wine's stderr:"; cat "$work/wine.err"; return 1; }
  cmp "$work/damaged-native/console.txt" "$work/damaged-wine/console.txt"
}
check "a module libopenmpt throws on is caught and reported as natively" damaged_module

# Folders named in several scripts, given as arguments and as the programs' own folder.
scripts_folders() {
  for n in "Café Zoë" "Папка" "文件夹" "with spaces"; do
    dir=$work/names/$n
    mkdir -p "$dir" && cp -r "$folder/." "$dir/" || return 1
    # Each program on a Wine server of its own: a client that meets the last one's server
    # as it shuts down is cut off ("recvmsg: Connection reset by peer", seen once in CI).
    wineserver -w
    (cd "$dir" && wine ./lumbo-capture.exe --data "$dir" --to 1 "$dir/capture") > "$work/names.log" 2>&1 ||
      { echo "$n: lumbo-capture.exe failed"; cat "$work/names.log"; return 1; }
    [ -f "$dir/capture/frames/000000.png" ] && [ -f "$dir/capture/audio.wav" ] || { echo "$n: no capture"; return 1; }
    wineserver -w
    (cd "$dir" && wine ./lumbo-data.exe build "$dir/data") > "$work/names.log" 2>&1 ||
      { echo "$n: lumbo-data.exe build failed"; cat "$work/names.log"; return 1; }
    cmp "$native/data/data.dat" "$dir/data/data.dat" || return 1
  done
}
check "lumbo-capture.exe and lumbo-data.exe in folders named in Latin, Cyrillic, CJK and with spaces" scripts_folders

# The Wine server of the runs above has no display: the window's run must start its own.
wineserver -w
mkdir -p "$work/elsewhere"
check "lumbo.exe under Wine: menu, 2, graphics, closed with exit code 0" \
  "$src/scripts/window-check.sh" "$native/tests/x11probe" "$work/elsewhere" wine "$folder/lumbo.exe"

f12_in_scripts() {
  for n in "Café Zoë" "Папка" "文件夹" "with spaces"; do
    dir=$work/names/$n
    mkdir -p "$dir/shots $n"
    wineserver -w
    "$src/scripts/window-check.sh" --screenshot "$dir/shots $n" "$native/tests/x11probe" "$dir" \
      wine "$dir/lumbo.exe" --screenshots "$dir/shots $n" || { echo "in $n"; return 1; }
  done
}
check "F12 under Wine writes its pictures into folders named in four scripts" f12_in_scripts

# F12's default is the user's Pictures folder: in a Wine prefix of its own, so that the
# pictures land in no one's real folder.
f12_pictures() {
  export WINEPREFIX="$work/prefix" HOME="$work/home"
  mkdir -p "$HOME"
  wineboot -i > /dev/null 2>&1
  wineserver -w
  profile=$(wine cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')
  pictures=$(winepath -u "$profile\\Pictures" 2>/dev/null)
  [ -n "$pictures" ] && mkdir -p "$pictures" || { echo "no Pictures folder in the prefix"; return 1; }
  wineserver -w
  "$src/scripts/window-check.sh" --screenshot "$pictures" "$native/tests/x11probe" "$work/elsewhere" \
    wine "$folder/lumbo.exe" || return 1
  if find "$work/elsewhere" -maxdepth 1 -name '*screenshot*' | grep -q .; then echo "also written in the start folder"; return 1; fi
  wineserver -k
}
check "F12 under Wine defaults to the Pictures folder" f12_pictures

# The same sources give the same zip, built in another folder under another umask, and the
# build leaves the home folder as it found it (Wine's state in the cache).
again() {
  mkdir -p "$work/fresh-home" "$work/again"
  rebuilt=$(umask 002 && HOME=$work/fresh-home LUMBO_WINDOWS_CACHE=$usual_cache XDG_CACHE_HOME="" \
    "$src/scripts/build-windows.sh" "$work/again/build" 2> "$work/again.log" | tail -n 1) ||
    { tail -n 20 "$work/again.log"; return 1; }
  cmp "$zip" "$rebuilt" || { diff <(unzip -Z -l "$zip" | sort) <(unzip -Z -l "$rebuilt" | sort) | head; return 1; }
  [ -z "$(ls -A "$work/fresh-home")" ] || { echo "the build left in the home folder:"; find "$work/fresh-home" | head; return 1; }
}
check "a second build in another folder under umask 002 gives the same zip and leaves a fresh home folder empty" again

report windows
