#!/bin/sh
# A contact sheet of the show's own pictures: for each picture archive given, one row of
# the mosaic picture and the text page's backdrop (mirrored as the scene shows it, which
# ours already is) at SCALE times, nearest neighbour, with the logo beside them at twice
# that. Rows in the order given, so two archives compare before and after.
#
#   scripts/contact-sheet.sh OUT.png DATA.DAT [DATA.DAT...]
#
# The sheet is an indexed PNG. LUMBO_DATA is the lumbo-data to unpack with (default build/tools/data/lumbo-data), SCALE
# the enlargement (default 2). Needs ffmpeg.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${LUMBO_DATA:-$root/build/tools/data/lumbo-data}
scale=${SCALE:-2}
[ $# -ge 2 ] || {
  echo "usage: contact-sheet.sh OUT.png DATA.DAT [DATA.DAT...]" >&2
  exit 2
}
command -v ffmpeg >/dev/null || {
  echo "contact-sheet.sh: ffmpeg is missing" >&2
  exit 1
}
out=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
w=$((320 * scale))
h=$((200 * scale))
lw=$((96 * scale * 2))
lh=$((31 * scale * 2))
rows=0
inputs=""
for archive in "$@"; do
  "$tool" unpack "$archive" "$work/$rows" >/dev/null
  # The logo on its black page, cut to its 96x31 corner.
  ffmpeg -loglevel error -y -i "$work/$rows/1-mosaic.png" -i "$work/$rows/5-displace.png" \
    -i "$work/$rows/2-logo.png" -filter_complex \
    "[0]scale=$w:$h:flags=neighbor[m];[1]scale=$w:$h:flags=neighbor[d];[2]crop=96:31:0:0,scale=$lw:$lh:flags=neighbor,pad=$lw:$h:0:($h-$lh)/2:black[l];[m][d][l]hstack=inputs=3" \
    "$work/row$rows.png"
  inputs="$inputs -i $work/row$rows.png"
  rows=$((rows + 1))
done
if [ "$rows" -eq 1 ]; then
  cp "$work/row0.png" "$work/sheet.png"
else
  # shellcheck disable=SC2086  # one word an input
  ffmpeg -loglevel error -y $inputs -filter_complex "vstack=inputs=$rows" "$work/sheet.png"
fi
# Indexed, as the pictures are: their few hundred colours exactly, without dithering.
ffmpeg -loglevel error -y -i "$work/sheet.png" -filter_complex \
  "split[a][b];[a]palettegen=max_colors=256:reserve_transparent=0:stats_mode=full[p];[b][p]paletteuse=dither=none" \
  "$out"
echo "$out"
