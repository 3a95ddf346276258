#!/usr/bin/env bash
# Puts the durable run and its undo beside the reference loop on 10,000 files of the
# 100,000-frame generated catalogue, within one file system:
#   organise run   beside the reference loop (per file: one appended line flushed to the device,
#                  then a no-replace rename into the same target tree)     target <= 1.5
#                  and rsync -a --fsync --remove-source-files of the same files   target <= 1.2
#   undo           beside that organise run (target <= 1.2) and the reference loop (<= 1.5)
# with mv -t per folder printed beside, and the processor seconds of the run and of the undo
# with the number of files each moved; then across file systems, onto a memory file system:
#   organise run   beside the reference loop's flushed lines alone plus cp -a of the same files,
#                  sha256sum of both trees and rm of the sources   target <= 2
#                  with rsync -a --fsync --remove-source-files printed beside
# One run of each (every figure moves the files once). The memory file system is /dev/shm (or
# $SHM); without one the part across is skipped.
# Usage: bench/compare_durable_run.sh [build folder, default build/release] [files, default 10000]
set -euo pipefail

BUILD=${1:-build/release}
N=${2:-10000}
BIN="$BUILD/bin"
[[ -x "$BIN/bench_organise" ]] || { echo "missing $BIN/bench_organise: build the release tree first" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvane-run-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"$BIN/bench_organise" generate "$WORK" 2> /dev/null
"$BIN/bench_organise" list "$WORK" "$N" > "$WORK/list"
VOLUME="$WORK/volume"
find "$VOLUME" -type f > /dev/null

source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

# The reference loop, there and back.
t_ref=$("$BIN/bench_organise" reference "$VOLUME" "$WORK/reference" "$WORK/reference.jsonl" < "$WORK/list")
"$BIN/bench_organise" reference "$WORK/reference" "$VOLUME" "$WORK/back.jsonl" < "$WORK/list" > /dev/null

# rsync of the same files, there and back.
t_rsync=$(wall rsync -a --fsync --remove-source-files --files-from="$WORK/list" "$VOLUME/" "$WORK/rsync/")
rsync -a --remove-source-files --files-from="$WORK/list" "$WORK/rsync/" "$VOLUME/"

# mv -t per folder, there and back.
mv_all() {
  local from=$1 to=$2 dir
  while IFS= read -r dir; do
    mkdir -p "$to/$dir"
    awk -v d="$dir/" 'index($0, d) == 1 && index(substr($0, length(d) + 1), "/") == 0 { print substr($0, length(d) + 1) }' \
      "$WORK/list" | (cd "$from/$dir" && xargs -r -d '\n' mv -t "$to/$dir")
  done < <(sed 's|/[^/]*$||' "$WORK/list" | sort -u)
}
start=$(date +%s.%N); mv_all "$VOLUME" "$WORK/mv"; end=$(date +%s.%N)
t_mv=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
mv_all "$WORK/mv" "$VOLUME"

# The catalogue as generated, for the run across below: the undo files each frame put back under
# the volume that truly holds it, which for this generated archive's stand-in volumes (plain
# folders, not mounts) is another one than before.
cp -a "$WORK/data" "$WORK/data.generated"
t_run=$("$BIN/bench_organise" run "$WORK" "$N" 2> "$WORK/run.err")
t_undo=$("$BIN/bench_organise" undo "$WORK" 2> "$WORK/undo.err")
# Processor seconds: what the run costs beyond waiting for the disk's flushes.
cpu_run=$(sed -n 's/.*cpu \([0-9.]*\) s.*/\1/p' "$WORK/run.err")
cpu_undo=$(sed -n 's/.*cpu \([0-9.]*\) s.*/\1/p' "$WORK/undo.err")

printf 'organise run %6d files %8.3f s   reference loop %8.3f s   ratio %s (target <= 1.5)\n' \
  "$N" "$t_run" "$t_ref" "$(ratio "$t_run" "$t_ref")"
printf '                                     rsync --fsync  %8.3f s   ratio %s (target <= 1.2)\n' \
  "$t_rsync" "$(ratio "$t_run" "$t_rsync")"
printf '                                     mv -t          %8.3f s\n' "$t_mv"
printf '             processor %8.3f s (%s)\n' "${cpu_run:-0}" "$(sed -n 's/, cpu.*//p' "$WORK/run.err")"
printf 'undo         %6d files %8.3f s   organise run   %8.3f s   ratio %s (target <= 1.2)\n' \
  "$N" "$t_undo" "$t_run" "$(ratio "$t_undo" "$t_run")"
printf '                                     reference loop %8.3f s   ratio %s (target <= 1.5)\n' \
  "$t_ref" "$(ratio "$t_undo" "$t_ref")"
printf '             processor %8.3f s (%s)\n' "${cpu_undo:-0}" "$(sed -n 's/, cpu.*//p' "$WORK/undo.err")"

# Across file systems, once the undo has put every file back, from the catalogue as generated.
rm -rf "$WORK/data"
mv "$WORK/data.generated" "$WORK/data"
SHM=${SHM:-/dev/shm}
if [[ "$(stat -f -c %T "$SHM" 2> /dev/null)" != tmpfs ]]; then
  echo "across: skipped, $SHM is not a memory file system"
  exit 0
fi
MEM=$(mktemp -d "$SHM/corvane-run-XXXXXX")
trap 'rm -rf "$WORK" "$MEM"' EXIT
t_lines=$("$BIN/bench_organise" lines "$WORK/lines.jsonl" < "$WORK/list")
by_hand() {
  (cd "$VOLUME" && xargs -d '\n' cp -a --parents -t "$MEM/hand" < "$WORK/list")
  (cd "$VOLUME" && xargs -d '\n' sha256sum < "$WORK/list") > /dev/null
  (cd "$MEM/hand" && xargs -d '\n' sha256sum < "$WORK/list") > /dev/null
  (cd "$VOLUME" && xargs -d '\n' rm -- < "$WORK/list")
}
put_back() {
  (cd "$1" && xargs -d '\n' cp -a --parents -t "$VOLUME" < "$WORK/list")
  rm -rf "$1"
}
mkdir "$MEM/hand"
t_hand=$(wall by_hand)
put_back "$MEM/hand"
t_rsync_across=$(wall rsync -a --fsync --remove-source-files --files-from="$WORK/list" "$VOLUME/" "$MEM/rsync/")
put_back "$MEM/rsync"
t_across=$("$BIN/bench_organise" run "$WORK" "$N" "$MEM/organised" 2> "$WORK/across.err")
cpu_across=$(sed -n 's/.*cpu \([0-9.]*\) s.*/\1/p' "$WORK/across.err")
reference_across=$(awk -v a="$t_lines" -v b="$t_hand" 'BEGIN { printf "%.6f", a + b }')
printf 'run across   %6d files %8.3f s   flushed lines + cp, sha256sum, rm %8.3f s (%.3f + %.3f)   ratio %s (target <= 2)\n' \
  "$N" "$t_across" "$reference_across" "$t_lines" "$t_hand" "$(ratio "$t_across" "$reference_across")"
printf '                                     rsync --fsync  %8.3f s\n' "$t_rsync_across"
printf '             processor %8.3f s (%s)\n' "${cpu_across:-0}" "$(sed -n 's/, cpu.*//p' "$WORK/across.err")"
