#!/bin/sh
# The end-to-end task with the vips command line, one thread: crop, resize
# by 0.9 with the linear kernel, integer convolution, through .v files.
# Usage: vips.sh input.ppm output.ppm work-folder
set -e
export VIPS_CONCURRENCY=1
w=$(vipsheader -f width "$1")
h=$(vipsheader -f height "$1")
printf '3 3 8 0\n-1 -1 -1\n-1 16 -1\n-1 -1 -1\n' > "$3/mask.con"
vips crop "$1" "$3/t1.v" 100 100 $((w - 200)) $((h - 200))
vips resize "$3/t1.v" "$3/t2.v" 0.9 --kernel linear
vips conv "$3/t2.v" "$2" "$3/mask.con" --precision integer
rm -f "$3/t1.v" "$3/t2.v" "$3/mask.con"
