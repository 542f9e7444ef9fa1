#!/usr/bin/env bash
# The kit at work against a camera and a cloud on this machine. `./run demo` builds the programs and then runs
#     demo.sh BUILD_FOLDER [--headless] [--out DIR]
# With --check in place of the folder, it only checks the options.
set -euo pipefail

build=$1
shift
out=$build/demo
headless=false
[[ -n ${DISPLAY:-} ]] || headless=true
while [[ $# -gt 0 ]]; do
    case $1:$# in
    --headless:*) headless=true ;;
    --out:[2-9]) out=$2; shift ;;
    *) echo "usage: ./run demo [--headless] [--out DIR]" >&2; exit 2 ;;
    esac
    shift
done
[[ $build != --check ]] || exit 0

PATH=$build/bin:$PATH
mkdir -p "$out"
work=$(mktemp -d)
log=$out/kit.log
: >"$log"

clean_up() {
    local servers
    servers=$(jobs -p)
    [[ -z $servers ]] || kill $servers 2>/dev/null || true
    wait
    rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 130' INT TERM

# Starts a server, and leaves in $ready the first line that it prints.
serve() {
    local pipe
    mkfifo "$work/pipe"
    "$@" >"$work/pipe" 2>>"$log" &
    exec {pipe}<"$work/pipe"
    rm "$work/pipe"
    read -r -t 60 -u "$pipe" ready || { echo "$1 did not start; see $log" >&2; exit 1; }
}

serve_cloud() {
    serve zv-cloud --port 0 --ca-out "$ZV_CA" "$@"
    export ZV_HOST=127.0.0.1 ZV_PORT=${ready##*:}
}

play() {
    zv-play "$@" --log "$log" | sed -u 's/^/    /'
}

export ZV_TOKEN=demo-token ZV_DEVICE=DEMO-CAMERA-1 ZV_CA=$work/ca.pem

echo "Making a clip, and encrypting it as a camera would."
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=640x360:rate=25:duration=8 -f lavfi -i sine=d=8:r=8000 \
    -map 0 -c:v libx264 -preset veryfast -bf 0 -g 25 -pix_fmt yuv420p "$work/clip.h264" \
    -map 1 -af volume=0.3 -f alaw "$work/clip.alaw"
zv-clip --video "$work/clip.h264" --audio "$work/clip.alaw" --device "$ZV_DEVICE" "$work/clip.zav"

sound=()
if $headless; then
    echo "Starting a display that nobody sees."
    serve Xvfb -displayfd 1 -screen 0 1280x720x24 -nolisten tcp -noreset -extension GLX
    export DISPLAY=:$ready
    sound=(--mute)
fi

echo "Starting a camera and a cloud service on this machine, and showing live view."
serve zv-camera --port 0 --video "$work/clip.h264" --audio "$work/clip.alaw"
serve_cloud --stream "${ready##* }"
play live "${sound[@]}" --seconds 5 --record "$out/live.mp4"

echo "Playing an encrypted recording from the cloud."
serve_cloud --recording "$work/clip.zav" --encrypted
play cloud 1 "${sound[@]}" --snapshot "$out/snapshot.jpg" --record "$out/record.mp4"

echo "Downloading it."
play download 1 "$out/download.mp4"

echo "Done. The files and the kit's log are in $out."
