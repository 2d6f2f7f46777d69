#!/usr/bin/env bash
# Writes the scans the recognition tests read: known Chinese and English text drawn at
# 300 dpi with the machine's fonts (Noto Sans/Serif CJK, DejaVu), some turned by a few
# degrees and with noise, as PNG, JPEG, TIFF (two pages), BMP and an image-only PDF.
# Run once by hand (ImageMagick and img2pdf from Debian); the outputs are committed, so
# the tests never depend on the fonts or tools of the machine they run on.
#   bash tests/data/ocr/make_fixtures.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"
sans=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
serif=/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc
mono=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf

# draw TEXTFILE FONT OUT [EXTRA CONVERT ARGUMENTS]: one text block at 300 dpi, gray.
draw() {
  local text="$1" font="$2" out="$3"
  shift 3
  convert -density 300 -units PixelsPerInch -background white -fill black -font "$font" \
    -pointsize 14 -size 2200x caption:"$(cat "$text")" -bordercolor white -border 60 "$@" \
    -colorspace Gray -depth 8 "$out"
}

draw contract.txt "$sans" contract.png
draw invoice.txt "$serif" invoice.jpg -rotate 2.5 -background white -flatten \
  -attenuate 0.4 +noise Gaussian -quality 80
draw letter.txt "$sans" letter-1.png -rotate -1.5 -background white -flatten
draw english.txt "$mono" letter-2.png -attenuate 0.3 +noise Gaussian
convert letter-1.png letter-2.png -compress Group4 -monochrome letter.tif
rm letter-1.png letter-2.png
draw english.txt "$sans" notice.png -rotate 1 -background white -flatten
convert notice.png -monochrome BMP3:notice.bmp
rm notice.png
# A PDF whose two pages are pictures only: no text layer.
draw contract.txt "$serif" scan-1.jpg -rotate -2 -background white -flatten \
  -attenuate 0.3 +noise Gaussian -quality 75
draw invoice.txt "$sans" scan-2.png
img2pdf -D -o scan.pdf scan-1.jpg scan-2.png
rm scan-1.jpg scan-2.png
ls -l
