#!/usr/bin/env bash
# The working-set export of 25,000 dual-line lights (50,000 members in two sets, each a hard link,
# plus both lists) beside `cp -l` making the same 50,000 links; best of three runs each.
# Target: ratio <= 2. Usage: bench/compare_quarantine.sh [build folder] [frames]
set -euo pipefail

BUILD=${1:-build/release}
FRAMES=${2:-25000}
BIN="$BUILD/bin"
[[ -x "$BIN/bench_quarantine" ]] || { echo "missing $BIN/bench_quarantine: build the release tree first" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvane-quarantine-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

"$BIN/bench_quarantine" make "$WORK" "$FRAMES"
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

export_sets() { rm -rf "$WORK/out"; "$BIN/bench_quarantine" export "$WORK" "$WORK/out" 2> /dev/null; }
cp_links() {
  rm -rf "$WORK/cp"
  wall bash -c "mkdir -p '$WORK/cp/ha' '$WORK/cp/oiii' && find '$WORK/raw' -type f -print0 | xargs -0 cp -l -t '$WORK/cp/ha' && find '$WORK/raw' -type f -print0 | xargs -0 cp -l -t '$WORK/cp/oiii'"
}
t_export=$(best_of_three export_sets)
t_cp=$(best_of_three cp_links)
printf 'export %s members   %8.3f s   cp -l   %8.3f s   ratio %s (target <= 2)\n' \
  "$((FRAMES * 2))" "$t_export" "$t_cp" "$(ratio "$t_export" "$t_cp")"
