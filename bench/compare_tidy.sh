#!/usr/bin/env bash
# Puts the duplicate clean-up and the offload beside plain tools on the same files:
#   duplicate groups and plan  beside fdupes -r -q (jdupes -r -q and sha256sum | sort | uniq
#                              printed beside), over the 30,000 files of 10,000 groups of three
#   duplicate run              beside a loop that hashes each surplus copy and its kept copy
#                              with sha256sum and moves the surplus copy (mv -n, then sync)
#   offload across             beside cp -a, sync, sha256sum of both trees and rm -r
#                              (rsync -a --remove-source-files printed beside), 4,000 files of
#                              256 KiB onto a memory file system
# and prints the ratios. Each figure is the best of three runs on a warm cache (one run with
# QUICK=1); a missing tool is reported and skipped.
# Usage: bench/compare_tidy.sh [build folder, default build/release] [other file system, default /dev/shm]
set -euo pipefail

BUILD=${1:-build/release}
OTHER=${2:-/dev/shm}
BIN="$BUILD/bin"
[[ -x "$BIN/bench_tidy" ]] || { echo "missing $BIN/bench_tidy: build the release tree first" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
best_of() { if [[ -n "${QUICK:-}" ]]; then "$@"; else best_of_three "$@"; fi; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvane-tidy-XXXXXX")
AWAY=$(mktemp -d "$OTHER/corvane-tidy-XXXXXX")
trap 'rm -rf "$WORK" "$AWAY"' EXIT

have() { command -v "$1" > /dev/null || { echo "$1 is not installed; skipped" >&2; return 1; }; }

# ----- duplicates -----
"$BIN/bench_tidy" duplicates "$WORK/dup"
DUPES="$WORK/dup/volume"
find "$DUPES" -type f -exec cat {} + > /dev/null  # a warm cache for every tool alike

plan() { "$BIN/bench_tidy" plan "$WORK/dup" 2> /dev/null; }
t_plan=$(best_of plan)
t_fdupes=""; t_jdupes=""
if have fdupes; then t_fdupes=$(best_of wall fdupes -r -q "$DUPES"); fi
if have jdupes; then t_jdupes=$(best_of wall jdupes -r -q "$DUPES"); fi
sha_listing() { find "$DUPES" -type f -print0 | xargs -0 sha256sum | sort | uniq -w64 -D; }
t_sha=$(best_of wall sha_listing)
printf 'groups + plan     %8.3f s' "$t_plan"
[[ -n "$t_fdupes" ]] && printf '   fdupes %8.3f s   ratio %s (target <= 2)' "$t_fdupes" "$(ratio "$t_plan" "$t_fdupes")"
[[ -n "$t_jdupes" ]] && printf '   jdupes %8.3f s' "$t_jdupes"
printf '   sha256sum|sort|uniq %8.3f s\n' "$t_sha"

run() { "$BIN/bench_tidy" run "$WORK/dup" 2> /dev/null; }
t_run=$(best_of run)
# The reference: sha256sum of each surplus copy and of the copy that stays, then the durable
# reference loop over the surplus copies (per file a journal line flushed to the device, then a
# rename that never replaces).
surplus_hashes() {
  find "$DUPES/Lights" "$DUPES/copy" -type f | while read -r f; do
    printf '%s\0%s\0' "$f" "$DUPES/Archive/${f#"$DUPES"/*/}"
  done | xargs -0 sha256sum
}
reference_run() {
  local t_hash t_loop
  t_hash=$(wall surplus_hashes)
  t_loop=$("$BIN/bench_tidy" reference "$WORK/dup")
  awk -v a="$t_hash" -v b="$t_loop" 'BEGIN { printf "%.6f", a + b }'
}
t_reference=$(best_of reference_run)
printf 'duplicate run     %8.3f s   reference %8.3f s   ratio %s (target <= 2)\n' \
  "$t_run" "$t_reference" "$(ratio "$t_run" "$t_reference")"
rm -rf "$WORK/dup"

# ----- offload -----
"$BIN/bench_tidy" intermediates "$WORK/off"
RUN="$WORK/off/volume/Astro/M31/pi"
offload() { "$BIN/bench_tidy" offload "$WORK/off" "$AWAY/parked" 2> /dev/null; }
t_offload=$(best_of offload)
by_hand() {
  local start end
  mkdir -p "$AWAY/hand"
  start=$(date +%s.%N)
  cp -a "$RUN/calibrated" "$RUN/registered" "$AWAY/hand/"
  sync
  (cd "$RUN" && find calibrated registered -type f -print0 | xargs -0 sha256sum) > "$WORK/a.sum"
  (cd "$AWAY/hand" && find calibrated registered -type f -print0 | xargs -0 sha256sum) > "$WORK/b.sum"
  rm -r "$RUN/calibrated" "$RUN/registered"
  end=$(date +%s.%N)
  mv "$AWAY/hand/calibrated" "$AWAY/hand/registered" "$RUN/"
  rm -rf "$AWAY/hand"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}
t_hand=$(best_of by_hand)
with_rsync() {
  local start end
  start=$(date +%s.%N)
  rsync -a --remove-source-files "$RUN/calibrated" "$RUN/registered" "$AWAY/rsync/"
  end=$(date +%s.%N)
  rsync -a --remove-source-files "$AWAY/rsync/" "$RUN/"
  rm -rf "$AWAY/rsync"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}
t_rsync=""
if have rsync; then t_rsync=$(best_of with_rsync); fi
printf 'offload across    %8.3f s   by hand %8.3f s   ratio %s (target <= 1.5)' \
  "$t_offload" "$t_hand" "$(ratio "$t_offload" "$t_hand")"
[[ -n "$t_rsync" ]] && printf '   rsync %8.3f s' "$t_rsync"
printf '\n'
