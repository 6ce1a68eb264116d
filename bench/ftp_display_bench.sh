#!/usr/bin/env bash
# The FTP road's figures on a real display (see ftp_display_bench.cpp): the
# real program against `curl -T`, a stalled upload's wake-ups and CPU, peak
# RSS for a small and a large image. Runs as root in a private network, where
# the program's port 21 is ours.
#
#   bench/ftp_display_bench.sh [BUILD_DIR] [--sizes BYTES,...] [--pairs N]
#                              [--stall SECONDS] [--large BYTES]
set -euo pipefail
BUILD=$(realpath "${1:-build}")
shift || true
exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$BUILD/bench/ftp_display_bench" "$@"
