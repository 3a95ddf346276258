#!/usr/bin/env bash
# Puts the plain project copy beside plain tools, each figure the best of three runs on a warm
# cache:
#   copying a project of LIGHTS x LIGHT_MIB MiB lights with two darks and two flats of the same
#   size (2 GB in all by default) into another folder of the same disk
#       beside cp -a, sync and sha256sum of sources and copies (<= 1.5)
#       beside bare cp -a and sync (<= 3); rsync -a and sync printed beside
#   planning a 5,000-light selection with its calibration in the generated 100,000-frame
#   catalogue beside find -printf '%s %T@' over the same source files (<= 3); the candidate
#   read, which the plan repeats, is timed apart.
# The work folder is under $TMPDIR and removed at the end; below 5 GB free the script skips.
# Usage: bench/compare_project_copy.sh [build folder, default build/release]
set -euo pipefail

BUILD=${1:-build/release}
BIN="$BUILD/bin"
[[ -x "$BIN/bench_project_copy" ]] || { echo "missing $BIN/bench_project_copy: build the release tree first" >&2; exit 1; }
LIGHTS=${LIGHTS:-36}
LIGHT_MIB=${LIGHT_MIB:-50}

TMP=${TMPDIR:-/tmp}
free_kib=$(df -Pk "$TMP" | awk 'NR == 2 { print $4 }')
if (( free_kib < 5 * 1024 * 1024 )); then
  echo "skipped: less than 5 GB free in $TMP"
  exit 0
fi
WORK=$(mktemp -d "$TMP/corvane-project-copy-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

# Planning in the large catalogue.
"$BIN/bench_project_copy" make-plan "$WORK/plan" 5000 2> /dev/null
# The catalogue and the sources just written go to the disk first, so that neither the plan nor
# find is timed while the system writes them back.
sync
find "$WORK/plan/raw" -type f > /dev/null
candidates() { "$BIN/bench_project_copy" candidates "$WORK/plan" 2> /dev/null; }
plan() { "$BIN/bench_project_copy" plan "$WORK/plan" 2> /dev/null; }
find_listing() { wall find "$WORK/plan/raw" -type f -printf '%s %T@\n'; }
t_candidates=$(best_of_three candidates)
t_plan=$(best_of_three plan)
t_find=$(best_of_three find_listing)
rm -rf "$WORK/plan"

# The large copy.
"$BIN/bench_project_copy" make-copy "$WORK/copy" "$LIGHTS" "$LIGHT_MIB" 2> /dev/null
RAW="$WORK/copy/raw"
cat "$RAW"/*/* "$RAW"/lights/*/* > /dev/null 2>&1 || true
copy() { rm -rf "$WORK/copy/out" "$WORK/copy/data/manifests"; "$BIN/bench_project_copy" copy "$WORK/copy" 2> /dev/null; }
by_hand() {
  rm -rf "$WORK/hand"
  wall bash -c "cp -a '$RAW' '$WORK/hand' && sync && find '$RAW' -type f -print0 | xargs -0 sha256sum > /dev/null && find '$WORK/hand' -type f -print0 | xargs -0 sha256sum > /dev/null"
}
bare_cp() { rm -rf "$WORK/hand"; wall bash -c "cp -a '$RAW' '$WORK/hand' && sync"; }
rsync_copy() { rm -rf "$WORK/hand"; wall bash -c "rsync -a '$RAW/' '$WORK/hand/' && sync"; }
t_copy=$(best_of_three copy)
rm -rf "$WORK/copy/out"
t_hand=$(best_of_three by_hand)
t_cp=$(best_of_three bare_cp)
t_rsync=$(best_of_three rsync_copy)
rm -rf "$WORK/hand"

size=$(du -sh "$RAW" | cut -f1)
printf 'copy %s (%s lights)   %8.3f s   cp -a + sync + sha256sum %8.3f s   ratio %s (target <= 1.5)\n' \
  "$size" "$LIGHTS" "$t_copy" "$t_hand" "$(ratio "$t_copy" "$t_hand")"
printf '                            %8s     cp -a + sync             %8.3f s   ratio %s (target <= 3)\n' \
  "" "$t_cp" "$(ratio "$t_copy" "$t_cp")"
printf '                            %8s     rsync -a + sync          %8.3f s   ratio %s\n' \
  "" "$t_rsync" "$(ratio "$t_copy" "$t_rsync")"
printf 'plan 5000 lights           %8.3f s   find -printf             %8.3f s   ratio %s (target <= 3)\n' \
  "$t_plan" "$t_find" "$(ratio "$t_plan" "$t_find")"
printf 'candidate read (in the plan) %6.3f s\n' "$t_candidates"
