#!/usr/bin/env bash
# Puts the organiser beside plain tools on the 100,000-frame generated catalogue with a small
# file at every catalogued path:
#   organise plan     beside find -printf '%s %T@' over the same tree
# and prints the ratio. Each figure is the best of three runs on a warm cache.
# Usage: bench/compare_organise.sh [build folder, default build/release]
set -euo pipefail

BUILD=${1:-build/release}
BIN="$BUILD/bin"
[[ -x "$BIN/bench_organise" ]] || { echo "missing $BIN/bench_organise: build the release tree first" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvane-organise-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"$BIN/bench_organise" generate "$WORK"
find "$WORK/volume" "$WORK/copy" -type f > /dev/null  # a warm cache for every tool alike

source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

plan() { "$BIN/bench_organise" plan "$WORK" 2> /dev/null; }
find_listing() { wall find "$WORK/volume" "$WORK/copy" -printf '%s %T@\n'; }

t_plan=$(best_of_three plan)
t_find=$(best_of_three find_listing)
"$BIN/bench_organise" plan "$WORK" > /dev/null

printf 'organise plan     %8.3f s   find           %8.3f s   ratio %s (target <= 3)\n' \
  "$t_plan" "$t_find" "$(ratio "$t_plan" "$t_find")"
