#!/bin/sh
# The end-to-end task with ImageMagick 6, one thread.
# Usage: magick.sh input.ppm output.ppm
set -e
size=$(identify -format '%w %h' "$1")
w=${size% *}
h=${size#* }
MAGICK_THREAD_LIMIT=1 convert -limit thread 1 "$1" -crop $((w - 200))x$((h - 200))+100+100 +repage \
  -filter triangle -resize 90% -define convolve:scale='!' -morphology Convolve '3x3: -1,-1,-1 -1,16,-1 -1,-1,-1' "$2"
