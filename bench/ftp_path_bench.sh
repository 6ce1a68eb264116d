#!/usr/bin/env bash
# The FTP road's figures, from a build directory with ftp_path_bench built:
#  - time: the whole FTP path (header read, descramble, upload through our FTP
#    client, driven by the real wizard) against `curl -T` of the plain image to
#    the same server, interleaved in one run, medians and their ratio;
#  - memory: peak RSS of a transfer of a 15.6 MB and of a 1 GiB image.
#
#   bench/ftp_path_bench.sh [BUILD_DIR] [RUNS]      (defaults: build, 11)
set -euo pipefail
BUILD=$(realpath "${1:-build}")
RUNS=${2:-11}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# pack SIZE NAME: a random image of SIZE bytes packed into NAME.exe (NAME.img kept)
pack() {
    head -c "$1" /dev/urandom >"$2.img"
    printf 'licence\n' >licence.txt
    "$BUILD/tools/korvane-pack" build --program "$BUILD/app/korvane" \
        --printer-name "KV-7000" --version "Ver 2.31" --model-key "KV-7" \
        --licence licence.txt --image "$2.img" -o "$2.exe"
}
peak_rss() {
    "$BUILD/bench/ftp_path_bench" --exe "$1" --runs 1 2>/dev/null | awk '/peak RSS/ {print $3}'
}

pack 15611414 small
echo "== whole FTP path against curl -T, $RUNS runs each, interleaved"
"$BUILD/bench/ftp_path_bench" --exe small.exe --plain small.img --runs "$RUNS" 2>/dev/null

echo "== peak RSS of one transfer"
pack $((1024 * 1024 * 1024)) large
rm -f large.img
small=$(peak_rss small.exe)
large=$(peak_rss large.exe)
echo "15.6 MB image: ${small} KiB"
echo "1 GiB image:   ${large} KiB"
echo "difference:    $((large - small)) KiB"
