#!/usr/bin/env bash
# The portable program's start-up against the normal build's, from one run:
# time from exec to the window being mapped and peak RSS, both packed with the
# same package, on an Xvfb of their own, interleaved. Also prints the portable
# program's size, stripped and compressed.
#
#   bench/portable_startup.sh [BUILD_DIR] [PORTABLE_PROGRAM] [RUNS]
#   (defaults: build, what scripts/build-portable built, 11)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-build}")
portable=$(realpath "${2:-$root/build-portable/korvane}")
runs=${3:-11}
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

head -c $((4 * 1024 * 1024)) /dev/urandom >"$work/image.bin"
printf 'licence\n' >"$work/licence.txt"
for kind in dynamic portable; do
  program=$build/app/korvane
  [ $kind = portable ] && program=$portable
  "$build/tools/korvane-pack" build --program "$program" --printer-name "KV-7000" \
    --version "Ver 2.31" --model-key "KV-7" --licence "$work/licence.txt" \
    --image "$work/image.bin" -o "$work/$kind" >/dev/null
done

echo "== size of the portable program"
size=$(stat -c %s "$portable")
xz_size=$(xz -9e -c "$portable" | wc -c)
gz_size=$(gzip -9 -c "$portable" | wc -c)
awk -v s="$size" -v x="$xz_size" -v g="$gz_size" \
  'BEGIN { printf "  stripped %.1f MB, xz -9e %.1f MB, gzip -9 %.1f MB\n", s / 1e6, x / 1e6, g / 1e6 }'

mkdir -m 0700 "$work/run"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
while [ ! -s "$work/display" ]; do sleep 0.1; done
echo "== start-up, $runs runs each"
DISPLAY=:$(head -n 1 "$work/display") XDG_RUNTIME_DIR=$work/run \
  /usr/bin/python3 "$root/bench/portable_startup.py" "$work/dynamic" "$work/portable" "$runs"
