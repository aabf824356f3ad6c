#!/bin/sh
# The end-to-end task as one Nuxa command line: read a PPM, crop 100 pixels
# off every edge, shrink by 10% with linear interpolation, sharpen with the
# 3x3 kernel (-1 -1 -1 / -1 16 -1 / -1 -1 -1)/8, write a PPM.
# Usage: nuxa.sh nuxa_run input.ppm output.ppm
exec "$1" -n -q "i $2 crop 100,100,{w-101},{h-101} resize 90%,90%,1,3,3 (-1,-1,-1;-1,16,-1;-1,-1,-1) /[-1] 8 \
convolve[0] [-1] rm[-1] cut 0,255 o $3" > /dev/null
