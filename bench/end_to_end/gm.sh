#!/bin/sh
# The end-to-end task with GraphicsMagick, one thread.
# Usage: gm.sh input.ppm output.ppm
set -e
size=$(gm identify -format '%w %h' "$1")
w=${size% *}
h=${size#* }
OMP_NUM_THREADS=1 gm convert -limit threads 1 "$1" -crop $((w - 200))x$((h - 200))+100+100 -filter triangle \
  -resize 90% -convolve '-1,-1,-1,-1,16,-1,-1,-1,-1' "$2"
