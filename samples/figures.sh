#!/usr/bin/env bash
# Draws the figures of the sample manual into DIR with netpbm and
# ImageMagick; the same tools give the same bytes on every run.
#   figures.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
# The front view: a two-colour gingham.
ppmpat -gingham2 -color rgb:30/50/80,rgb:c0/c8/d0 96 64 | pamtogif -quiet > front.gif
# The side panel: a tartan of three colours.
ppmpat -tartan -color rgb:20/20/20,rgb:a0/a0/a0,rgb:e0/c0/40 120 48 | pamtogif -quiet > panel.gif
# The display's test pattern: a diagonal grey ramp.
pgmramp -diag 80 40 > ramp.pgm
# The warning label: one line of text.
pbmtext "CAUTION: Li-ion battery" > label.pbm
# The calibration dial: a circle and a pointer.
convert -size 64x64 xc:white -fill none -stroke black -strokewidth 2 \
  -draw "circle 32,32 32,6" -draw "line 32,32 50,14" +antialias -colors 2 gif:dial.gif
