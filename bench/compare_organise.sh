#!/usr/bin/env bash
# Puts the organiser beside plain tools on the 100,000-frame generated catalogue with a small
# file at every catalogued path:
#   organise plan     beside find -printf '%s %T@' over the same tree
# and prints the ratio of wall-clock times, then of processor times (user and system), which a
# loaded machine disturbs less. Each figure is the best of three runs on a warm cache.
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

# Processor seconds: the plan's own (printed by the tool), find's user and system time.
plan_cpu() { "$BIN/bench_organise" plan "$WORK" 2>&1 > /dev/null | awk '$1 == "cpu" { print $2 }'; }
find_cpu() {
  local TIMEFORMAT='%U %S'
  { time find "$WORK/volume" "$WORK/copy" -printf '%s %T@\n' > /dev/null; } 2>&1 | awk '{ printf "%.6f", $1 + $2 }'
}

t_plan=$(best_of_three plan)
t_find=$(best_of_three find_listing)
c_plan=$(best_of_three plan_cpu)
c_find=$(best_of_three find_cpu)
"$BIN/bench_organise" plan "$WORK" > /dev/null

printf 'organise plan     %8.3f s   find           %8.3f s   ratio %s (target <= 3)\n' \
  "$t_plan" "$t_find" "$(ratio "$t_plan" "$t_find")"
printf 'processor time    %8.3f s   find           %8.3f s   ratio %s\n' \
  "$c_plan" "$c_find" "$(ratio "$c_plan" "$c_find")"
