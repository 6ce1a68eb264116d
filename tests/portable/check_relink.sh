#!/usr/bin/env bash
# The relink kit does what the LGPL asks of it: relinked against the same Qt,
# the kit's link gives the very program that scripts/build-portable linked,
# and append-package moves a shipped update's package onto it intact.
#
#   tests/portable/check_relink.sh PORTABLE_BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

qt_prefix=$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$build/CMakeCache.txt")
tar -C "$work" -xJf "$build/korvane-relink-kit.tar.xz"
"$work/korvane-relink/relink" "$qt_prefix" "$work/relinked" >/dev/null
if ! cmp -s "$build/app/korvane" "$work/relinked"; then
  echo "FAIL: the kit's link differs from the build's program"
  exit 1
fi

head -c $((1024 * 1024 + 777)) /dev/urandom >"$work/image.bin"
printf 'licence\n' >"$work/licence.txt"
"$build/tools/korvane-pack" build --program "$build/korvane" --printer-name "KV-7000" \
  --version "Ver 2.31" --model-key "KV-7" --licence "$work/licence.txt" \
  --image "$work/image.bin" -o "$work/update" >/dev/null
"$work/korvane-relink/append-package" "$work/update" "$work/relinked" "$work/relinked-update"
"$build/tools/korvane-pack" extract "$work/relinked-update" -o "$work/back.bin" >/dev/null
cmp "$work/image.bin" "$work/back.bin"
if "$work/korvane-relink/append-package" "$build/korvane" "$work/relinked" "$work/none" 2>/dev/null; then
  echo "FAIL: append-package took a program without a package"
  exit 1
fi
echo "relink kit: same program relinked, package moved intact; PASS"
