#!/usr/bin/env bash
# One whole FTP update with the portable program, as a user would run it:
# packed with korvane-pack, started on its own X server (Xvfb) with a session
# bus and the accessibility bus, driven by key strokes, uploading to the
# simulated printer on 127.0.0.1 port 21 in a private network namespace.
# Passes when page 1 shows the package, the printer receives the image byte
# for byte, and the running program has mapped no Qt library.
#
#   tests/portable/run_update.sh PROGRAM KORVANE_PACK
#
# Needs root or unprivileged user namespaces (unshare), Xvfb, xdotool,
# dbus-daemon, at-spi2-core and python3-pyatspi.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ "${1:-}" != "--inside" ]; then
  program=$(realpath "$1")
  pack=$(realpath "$2")
  work=$(mktemp -d /tmp/korvane-portable.XXXXXX)
  chmod 0755 "$work"
  trap 'rm -rf "$work"' EXIT
  # Three whole 1 MiB chunks and a ragged end.
  head -c $((3 * 1024 * 1024 + 12345)) /dev/urandom >"$work/image.bin"
  printf 'ソフトウェア使用許諾契約書\n' >"$work/licence.txt"
  "$pack" build --program "$program" --printer-name "KV-7000 シリーズ" --version "Ver 2.31" \
    --model-key "KV-7" --licence "$work/licence.txt" --image "$work/image.bin" \
    -o "$work/korvane-kv7000" >/dev/null
  mkdir "$work/printer" "$work/run"
  chmod 0700 "$work/run"
  if [ "$(id -u)" -eq 0 ]; then unshare_flags=(-n); else unshare_flags=(-r -n); fi
  status=0
  unshare "${unshare_flags[@]}" "$0" --inside "$work" || status=$?
  if [ $status -ne 0 ]; then
    for log in printer xvfb korvane; do
      echo "--- $log.log"
      cat "$work/$log.log" 2>/dev/null || true
    done
  fi
  exit $status
fi

# Inside the private network namespace.
work=$2
ip link set lo up
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

/usr/bin/python3 "$root/tools/simulated_printer.py" --bind 127.0.0.1 --ftp-port 21 \
  --raw-port 9100 --root "$work/printer" >"$work/printer.log" 2>&1 &
pids+=($!)

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 600); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
# A session of our own: the single-instance marker and the buses live there.
export XDG_RUNTIME_DIR=$work/run
unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_PLUGIN_PATH LD_LIBRARY_PATH

dbus-run-session -- bash -s "$work" "$here" <<'SESSION'
set -euo pipefail
work=$1
here=$2
# Qt talks to the accessibility bus when a screen reader is on; this says one is.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$work/korvane-kv7000" >"$work/korvane.log" 2>&1 &
program=$!
trap 'kill $program 2>/dev/null || true' EXIT

/usr/bin/python3 "$here/drive_wizard.py" "KV-7000 シリーズ" "Ver 2.31" 127.0.0.1

# The program is up and working: nothing of Qt may come from the system.
qt_maps=$(grep -E 'libQt|/qt6/' "/proc/$program/maps" || true)
if [ -n "$qt_maps" ]; then
  echo "FAIL: the running program mapped Qt libraries:"
  echo "$qt_maps" | awk '{print $6}' | sort -u
  exit 1
fi
echo "maps: $(awk '$6 ~ /\.so/ {print $6}' "/proc/$program/maps" | sort -u | wc -l) shared objects, none of Qt"

for _ in $(seq 1200); do
  grep -q '^received korvane.dat\|^incomplete' "$work/printer.log" && break
  kill -0 $program 2>/dev/null || break
  sleep 0.1
done
grep '^received korvane.dat' "$work/printer.log" || { echo "FAIL: no upload arrived"; exit 1; }
cmp "$work/image.bin" "$work/printer/korvane.dat"
echo "the printer received the image byte for byte ($(stat -c %s "$work/image.bin") bytes)"
SESSION
echo "PASS"
