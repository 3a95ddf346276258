#!/usr/bin/env bash
# Puts the scan beside plain tools on one generated archive of 10,000 small FITS files:
#   first scan        beside a single-thread cfitsio program reading every header card (fits_lister)
#   unchanged rescan  beside find -printf '%s %T@'
#   checksum backfill beside sha256sum over the same files
# and prints the three ratios. Each figure is the best of three runs on a warm cache.
# Usage: bench/compare.sh [build folder, default build/release]
set -euo pipefail

BUILD=${1:-build/release}
BIN="$BUILD/bin"
for program in bench_scan fits_lister; do
  [[ -x "$BIN/$program" ]] || { echo "missing $BIN/$program: build the release tree first" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvane-compare-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
ARCHIVE="$WORK/archive"
"$BIN/bench_scan" generate "$ARCHIVE"
find "$ARCHIVE" -type f -name '*.fits' -print0 > "$WORK/files"
xargs -0 -a "$WORK/files" cat > /dev/null  # a warm cache for every tool alike

source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

first_scan() {
  rm -f "$WORK"/first.sqlite3*
  "$BIN/bench_scan" scan "$ARCHIVE" "$WORK/first.sqlite3" 2> /dev/null
}
rescan() { "$BIN/bench_scan" scan "$ARCHIVE" "$WORK/rescan.sqlite3" 2> /dev/null; }
lister() { "$BIN/fits_lister" "$ARCHIVE" 2> /dev/null; }
find_listing() { wall find "$ARCHIVE" -printf '%s %T@\n'; }
backfill() { "$BIN/bench_scan" backfill "$WORK/rescan.sqlite3" 2> /dev/null; }
sha() { wall xargs -0 -a "$WORK/files" sha256sum; }

"$BIN/bench_scan" scan "$ARCHIVE" "$WORK/rescan.sqlite3" > /dev/null 2>&1

t_lister=$(best_of_three lister)
t_first=$(best_of_three first_scan)
t_find=$(best_of_three find_listing)
t_rescan=$(best_of_three rescan)
t_sha=$(best_of_three sha)
t_backfill=$(best_of_three backfill)

printf 'first scan        %8.3f s   cfitsio lister %8.3f s   ratio %s (target <= 3)\n' \
  "$t_first" "$t_lister" "$(ratio "$t_first" "$t_lister")"
printf 'unchanged rescan  %8.3f s   find           %8.3f s   ratio %s (target <= 2)\n' \
  "$t_rescan" "$t_find" "$(ratio "$t_rescan" "$t_find")"
printf 'checksum backfill %8.3f s   sha256sum      %8.3f s   throughput %s of sha256sum (target >= 0.90)\n' \
  "$t_backfill" "$t_sha" "$(ratio "$t_sha" "$t_backfill")"
