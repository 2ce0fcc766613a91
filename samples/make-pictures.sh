#!/usr/bin/env bash
# Makes the sample pictures in samples/pictures/: gradients, patterns and
# text drawn by ImageMagick (Debian package imagemagick), in BMP 8-bit and
# 24-bit, JPEG and GIF, on both sides of the default thumbnail size of 300
# pixels. Rerunning it rewrites the folder.
set -euo pipefail
cd "$(dirname "$0")"
out=pictures
rm -rf "$out"
mkdir -p "$out"

font=DejaVu-Sans
label() {  # size text output-options...
    local size=$1 text=$2
    shift 2
    convert -size "$size" xc:'#203060' -fill white -font "$font" -gravity center \
        -pointsize 28 -annotate 0 "$text" "$@"
}

# BMP, 24 bits
convert -size 320x240 gradient:'#ff8000-#0040c0' -rotate 0 BMP3:"$out/sunset-gradient.bmp"
convert -size 200x150 pattern:checkerboard -fill '#c02020' -colorize 40 -type TrueColor BMP3:"$out/checker-small.bmp"
# BMP, 8 bits (paletted)
convert -size 640x480 radial-gradient:'#ffffff-#208040' -colors 200 -type Palette -compress None \
    BMP3:"$out/radial-palette.bmp"
# run-length encoded (RLE8)
convert -size 120x400 gradient:'#ff4040-#4060ff' \( -size 120x400 pattern:hs_diagcross \) \
    -compose multiply -composite -colors 32 -type Palette -compress RLE BMP3:"$out/tall-stripes.bmp"

# JPEG
convert -size 1024x768 plasma:fractal -seed 7 -blur 0x2 -quality 85 "$out/plasma-1024.jpg"
convert -size 1600x1200 gradient:'#102040-#f0e0a0' \( -size 1600x1200 pattern:hexagons \) \
    -compose multiply -composite -quality 80 "$out/hexagons-1600.jpg"
label 299x299 "299 x 299" -quality 90 "$out/label-299.jpg"
label 300x200 "300 x 200" -quality 90 "$out/label-300.jpg"
convert -size 64x48 gradient:'#00ffff-#ff00ff' -quality 90 "$out/tiny.jpg"

# GIF
convert -size 640x480 gradient:'#ffff00-#8000ff' -colors 64 "$out/gradient-640.gif"
label 160x120 "GIF" "$out/small-label.gif"

# Not pictures: listed and counted, but no row.
printf 'Sample pictures made by make-pictures.sh.\r\n' > "$out/readme.txt"

ls -l "$out"
du -sh "$out"
