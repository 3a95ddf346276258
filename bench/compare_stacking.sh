#!/usr/bin/env bash
# Puts the stacking output beside plain tools, each figure the best of three runs on a warm cache:
#   planning 5,000 small lights and 500 darks      beside find -printf '%s %T@' over the raw files (<= 3)
#   planning with every target already present     beside sha256sum of sources and targets (<= 1.2)
#   a copied output of FILES x STACK_MIB MiB        beside cp and sha256sum of sources and copies (<= 1.5)
#   a hard-link output of the same files            beside ln and sha256sum of the targets (<= 1.2)
#   the removal review of the copied output         beside sha256sum of outputs and raws (<= 1.2)
#   the removal itself                              beside the same sha256sum (<= 2.5)
# FILES (default 40) and STACK_MIB (default 50, 2 GB in all) set the output; the work folder is
# under $TMPDIR and removed at the end. Usage: bench/compare_stacking.sh [build folder]
set -euo pipefail

BUILD=${1:-build/release}
BIN="$BUILD/bin"
[[ -x "$BIN/bench_stacking" ]] || { echo "missing $BIN/bench_stacking: build the release tree first" >&2; exit 1; }
FILES=${FILES:-40}
STACK_MIB=${STACK_MIB:-50}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvane-stacking-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

# Planning over many small files.
"$BIN/bench_stacking" make "$WORK/small" 5000 500 4 > /dev/null
find "$WORK/small/raw" -type f -print0 | xargs -0 cat > /dev/null
plan_small() { "$BIN/bench_stacking" plan "$WORK/small" 2> /dev/null; }
find_small() { wall find "$WORK/small/raw" -type f -printf '%s %T@\n'; }
t_plan=$(best_of_three plan_small)
t_find=$(best_of_three find_small)
rm -rf "$WORK/small"

# The large output.
"$BIN/bench_stacking" make "$WORK/big" "$FILES" 0 $((STACK_MIB * 1024)) > /dev/null
RAW="$WORK/big/raw/lights"
OUT="$WORK/big/out"
cat "$RAW"/*/* > /dev/null
copy_output() { rm -rf "$OUT" "$WORK/big/manifests"; "$BIN/bench_stacking" output "$WORK/big" 2> /dev/null; }
cp_sha() {
  rm -rf "$WORK/cp"
  wall bash -c "mkdir -p '$WORK/cp' && cp '$RAW'/*/* '$WORK/cp/' && sha256sum '$RAW'/*/* > /dev/null && sha256sum '$WORK/cp'/* > /dev/null"
}
link_output() { rm -rf "$OUT" "$WORK/big/manifests"; "$BIN/bench_stacking" output "$WORK/big" hardlink 2> /dev/null; }
ln_sha() {
  rm -rf "$WORK/ln"
  wall bash -c "mkdir -p '$WORK/ln' && ln '$RAW'/*/* '$WORK/ln/' && sha256sum '$WORK/ln'/* > /dev/null"
}
t_copy=$(best_of_three copy_output)
t_cp=$(best_of_three cp_sha)
rm -rf "$WORK/cp"
t_link=$(best_of_three link_output)
t_ln=$(best_of_three ln_sha)
rm -rf "$WORK/ln"

# Every target present, then the review and the removal of the copied output.
copy_output > /dev/null
plan_present() { "$BIN/bench_stacking" plan "$WORK/big" 2> /dev/null; }
sha_both() { wall bash -c "sha256sum '$RAW'/*/* > /dev/null && find '$OUT' -type f -print0 | xargs -0 sha256sum > /dev/null"; }
review() { "$BIN/bench_stacking" review "$WORK/big" 2> /dev/null; }
t_present=$(best_of_three plan_present)
t_sha=$(best_of_three sha_both)
t_review=$(best_of_three review)
t_remove=999
for _ in 1 2 3; do
  copy_output > /dev/null
  t=$("$BIN/bench_stacking" remove "$WORK/big" 2> /dev/null)
  if awk -v t="$t" -v b="$t_remove" 'BEGIN { exit !(t < b) }'; then t_remove=$t; fi
done

printf 'plan 5000 lights + 500 darks %8.3f s   find -printf        %8.3f s   ratio %s (target <= 3)\n' \
  "$t_plan" "$t_find" "$(ratio "$t_plan" "$t_find")"
printf 'plan, all present            %8.3f s   sha256sum both      %8.3f s   ratio %s (target <= 1.2)\n' \
  "$t_present" "$t_sha" "$(ratio "$t_present" "$t_sha")"
printf 'copy output %s x %s MiB      %8.3f s   cp + sha256sum      %8.3f s   ratio %s (target <= 1.5)\n' \
  "$FILES" "$STACK_MIB" "$t_copy" "$t_cp" "$(ratio "$t_copy" "$t_cp")"
printf 'hard-link output             %8.3f s   ln + sha256sum      %8.3f s   ratio %s (target <= 1.2)\n' \
  "$t_link" "$t_ln" "$(ratio "$t_link" "$t_ln")"
printf 'removal review               %8.3f s   sha256sum both      %8.3f s   ratio %s (target <= 1.2)\n' \
  "$t_review" "$t_sha" "$(ratio "$t_review" "$t_sha")"
printf 'removal                      %8.3f s   sha256sum both      %8.3f s   ratio %s (target <= 2.5)\n' \
  "$t_remove" "$t_sha" "$(ratio "$t_remove" "$t_sha")"
