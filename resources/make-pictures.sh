#!/usr/bin/env bash
# Draws Korvel's pictures and icons with ImageMagick's convert.
# The build does not run this: the results are kept beside it, and the windows embed those.
# Run it again after changing a picture here: bash resources/make-pictures.sh
#
# The three windows' pictures are baseline JFIF JPEGs with three colour components, as the
# windows' pictures have always been (tests/windows/JpegTest.cpp checks it); Qt's JPEG reader
# loads them. Every contact on the About picture is made up.
set -euo pipefail
cd "$(dirname "$0")"

sans=DejaVu-Sans
sansBold=DejaVu-Sans-Bold
narrow=Liberation-Sans-Narrow

# Baseline (no -interlace), no chroma subsampling so the thin crosses stay crisp, no metadata
# besides the JFIF header that libjpeg always writes.
jpegOptions=(-strip -colorspace sRGB -type TrueColor -interlace None -sampling-factor 1x1 -quality 92)
# PNG files without time stamps, so drawing twice gives the same bytes.
pngOptions=(-strip -depth 8 -define 'png:exclude-chunks=date,time')

# Title strip, 265 x 25. The close button lies over x 221..244, y 3..23; the cross under it spans
# x 223..242. The band is almost white from x 215 on, so the black cross reads.
convert -size 25x150 gradient:'#1c2490'-'#7a3cc6' -rotate -90 \
    \( -size 25x65 gradient:'#7a3cc6'-'#f6f2fc' -rotate -90 \) \
    \( -size 50x25 xc:'#f6f2fc' \) +append \
    -fill white -font "$sansBold" -pointsize 15 -annotate +10+18 'Korvel' \
    -fill none -stroke black -strokewidth 3 -draw 'line 224,5 241,20' -draw 'line 224,20 241,5' \
    -shave 2x2 -bordercolor black -border 2 \
    "${jpegOptions[@]}" title.jpg

# Background, 265 x 601: pale lavender fading to white in a thin dark frame.
convert -size 265x601 gradient:'#e4dcf6'-'#ffffff' \
    -shave 1x1 -bordercolor '#2a2440' -border 1 \
    "${jpegOptions[@]}" background.jpg

# About picture, 273 x 321. The help text field covers x 16..257, y 168..281, so nothing is drawn
# there; the close label lies within x 214..271, y 2..27 under the window's close button.
blue='#1f3fa8'
convert -size 273x321 gradient:'#fbfcff'-'#b4cdf0' \
    -fill '#5f80c0' -draw 'rectangle 2,284 270,318' \
    -stroke none -fill "$blue" -font Liberation-Sans -pointsize 11 -annotate +215+18 'закрыть' \
    -stroke "$blue" -strokewidth 2 -draw 'line 259,11 266,18' -draw 'line 259,18 266,11' \
    -stroke none -fill "$blue" -font "$sansBold" -pointsize 40 -annotate +16+58 'Korvel' \
    -fill '#8aa4d8' -draw 'rectangle 16,66 256,67' \
    -fill '#203060' -font "$sans" -pointsize 11 \
    -annotate +16+84 'Автор: Гурво, студент и любитель' \
    -annotate +16+98 'простых программ для своей сети.' \
    -fill '#e8f0ff' -stroke "$blue" -strokewidth 1 -draw 'circle 22,116 22,110' \
    -fill none -draw 'ellipse 22,116 3,6 0,360' -draw 'line 16,116 28,116' \
    -stroke none -fill '#2e9a3a' -draw 'circle 22,133 22,130' -draw 'circle 22,139 22,136' \
    -draw 'circle 19,136 19,133' -draw 'circle 25,136 25,133' -fill '#d03030' -draw 'circle 22,136 22,135' \
    -fill '#fff8e0' -stroke "$blue" -strokewidth 1 -draw 'rectangle 16,151 28,159' \
    -draw 'line 16,151 22,156' -draw 'line 22,156 28,151' \
    -stroke none -fill "$blue" -font "$sans" -pointsize 11 \
    -annotate +36+120 'www.example.org/korvel' \
    -annotate +36+140 'ICQ: 000-123-456' \
    -annotate +36+160 'gurvo@example.org' \
    -fill white -font "$narrow" -pointsize 9 \
    -annotate +8+295 'Korvel 1.3 — чат для локальной сети через общий файл.' \
    -annotate +8+305 'Программа бесплатная, распространяется свободно.' \
    -annotate +8+315 'Адреса и номер на этой картинке вымышлены.' \
    -shave 2x2 -bordercolor black -border 2 \
    "${jpegOptions[@]}" about.jpg

# The program's icon: a blue speech bubble with a white K. Drawn large once, then scaled down;
# the 32-pixel taskbar copy keeps the old 16-colour look, with all-or-nothing transparency.
programIcon() {
    convert -size 256x256 xc:none \
        -fill '#2030a0' -stroke '#101850' -strokewidth 10 \
        -draw 'roundrectangle 16,24 240,184 40,40' -draw 'polygon 60,180 48,240 120,182' \
        -stroke none -fill white -font "$sansBold" -pointsize 150 -gravity center \
        -annotate +0-26 'K' "$@"
}
mkdir -p icons
programIcon "${pngOptions[@]}" icons/korvel-256.png
for n in 16 48 64 128; do
    convert icons/korvel-256.png -resize "${n}x${n}" "${pngOptions[@]}" "icons/korvel-$n.png"
done
convert icons/korvel-256.png -resize 32x32 -channel A -threshold 50% +channel +dither -colors 16 \
    "${pngOptions[@]}" korvel.png

# The window's own icon, a different picture: a sheet of lined paper, the shared history file.
convert -size 32x32 xc:none \
    -fill white -stroke '#303030' -strokewidth 1 -draw 'polygon 6,2 21,2 27,8 27,30 6,30' \
    -fill '#c0c0c0' -draw 'polygon 21,2 21,8 27,8' \
    -stroke '#0000c0' -draw 'line 10,13 23,13' -draw 'line 10,17 23,17' \
    -draw 'line 10,21 23,21' -draw 'line 10,25 19,25' \
    +dither -colors 16 "${pngOptions[@]}" window-icon.png
