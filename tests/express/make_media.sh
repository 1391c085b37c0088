#!/bin/sh
# Makes the Express tests' clips once, at build time: three short clips of different
# containers and codecs, and one long enough that a run is still going when a test acts on it.
# Usage: make_media.sh <folder>
set -e
out="$1"
mkdir -p "$out"
clip() {
    seconds="$1"; size="$2"; name="$3"; shift 3
    ffmpeg -nostdin -v error -y \
        -f lavfi -i "testsrc2=size=$size:rate=25:duration=$seconds" \
        -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
        -ac 2 -shortest "$@" "$out/$name.tmp.${name##*.}"
    mv "$out/$name.tmp.${name##*.}" "$out/$name"
}
clip 1.5 320x240 a.mp4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac
clip 1 320x240 b.mkv -c:v mpeg4 -c:a aac
clip 1 320x240 c.avi -c:v mpeg4 -c:a libmp3lame
clip 600 128x96 long.mkv -c:v mpeg4 -q:v 10 -c:a aac -b:a 32k
