#!/usr/bin/env bash
# Puts the transfer engine beside plain tools, each figure the best of three runs on a warm cache:
#   move within one file system of the 10,000 small FITS files of `bench_scan generate`
#       beside a bare renameat2 loop over the same files (target <= 3), `mv -t` per folder shown
#   move of the same files onto a memory file system
#       beside cp -a, sha256sum of both trees and rm -r (target <= 1.5),
#       `rsync -a --remove-source-files` shown
#   copy of 2 GB in 40 files onto a memory file system beside cp and sha256sum of both (<= 1.5)
#   digest of the same 40 files beside sha256sum (throughput target >= 0.90)
# The memory file system is /dev/shm (or $SHM); STACK_MIB (default 50) sets the size of each of the
# 40 files. Usage: bench/compare_transfer.sh [build folder]
set -euo pipefail

BUILD=${1:-build/release}
BIN="$BUILD/bin"
for program in bench_scan bench_file_transfer; do
  [[ -x "$BIN/$program" ]] || { echo "missing $BIN/$program: build the release tree first" >&2; exit 1; }
done
SHM=${SHM:-/dev/shm}
[[ "$(stat -f -c %T "$SHM")" == tmpfs ]] || { echo "$SHM is not a tmpfs" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvane-transfer-XXXXXX")
MEM=$(mktemp -d "$SHM/corvane-transfer-XXXXXX")
trap 'rm -rf "$WORK" "$MEM"' EXIT
[[ "$(stat -c %d "$WORK")" != "$(stat -c %d "$MEM")" ]] || { echo "$WORK and $MEM share a file system" >&2; exit 1; }

"$BIN/bench_scan" generate "$WORK/archive" > /dev/null
STACK_MIB=${STACK_MIB:-50}
"$BIN/bench_file_transfer" make "$WORK/stacks" 40 "$STACK_MIB"

source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
# A fresh source tree for a run that consumes its source (not timed).
fresh() {
  rm -rf "$WORK/src" "$WORK/dst" "$MEM/dst"
  cp -a "$WORK/archive" "$WORK/src"
  find "$WORK/src" -type f -print0 | xargs -0 cat > /dev/null
  sync
}

engine_move_same() { fresh; "$BIN/bench_file_transfer" move "$WORK/src" "$WORK/dst"; }
bare_rename() { fresh; "$BIN/bench_file_transfer" rename "$WORK/src" "$WORK/dst"; }
mv_per_folder() {
  fresh
  local start end dir
  start=$(date +%s.%N)
  while IFS= read -r dir; do
    mkdir -p "$WORK/dst/$dir"
    mv -t "$WORK/dst/$dir" "$WORK/src/$dir"/*
  done < <(cd "$WORK/src" && find . -type f -printf '%h\n' | sort -u)
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}
engine_move_mem() { fresh; "$BIN/bench_file_transfer" move "$WORK/src" "$MEM/dst"; }
cp_check_remove() {
  fresh
  wall bash -c "cp -a '$WORK/src' '$MEM/dst' && (cd '$WORK/src' && find . -type f -print0 | xargs -0 sha256sum) > '$WORK/a.sum' \
    && (cd '$MEM/dst' && find . -type f -print0 | xargs -0 sha256sum) > '$WORK/b.sum' && cmp -s '$WORK/a.sum' '$WORK/b.sum' \
    && rm -r '$WORK/src'"
}
rsync_remove() { fresh; wall rsync -a --remove-source-files "$WORK/src/" "$MEM/dst/"; }
engine_copy() { rm -rf "$MEM/dst"; "$BIN/bench_file_transfer" copy "$WORK/stacks" "$MEM/dst"; }
cp_check() {
  rm -rf "$MEM/dst"
  wall bash -c "mkdir -p '$MEM/dst' && cp '$WORK/stacks'/* '$MEM/dst/' && sha256sum '$WORK/stacks'/* > /dev/null && sha256sum '$MEM/dst'/* > /dev/null"
}
engine_digest() { "$BIN/bench_file_transfer" digest "$WORK/stacks"; }
plain_sha() { wall bash -c "sha256sum '$WORK/stacks'/*"; }

cat "$WORK/stacks"/* > /dev/null

t_move=$(best_of_three engine_move_same)
t_rename=$(best_of_three bare_rename)
t_mv=$(best_of_three mv_per_folder)
t_move_mem=$(best_of_three engine_move_mem)
t_cp_check=$(best_of_three cp_check_remove)
t_rsync="n/a"
if command -v rsync > /dev/null; then t_rsync=$(best_of_three rsync_remove); fi
t_copy=$(best_of_three engine_copy)
t_cp=$(best_of_three cp_check)
t_digest=$(best_of_three engine_digest)
t_sha=$(best_of_three plain_sha)

printf 'move, one file system   %8.3f s   renameat2 loop %8.3f s   ratio %s (target <= 3)   mv -t per folder %8.3f s\n' \
  "$t_move" "$t_rename" "$(ratio "$t_move" "$t_rename")" "$t_mv"
printf 'move onto tmpfs         %8.3f s   cp+sha256+rm   %8.3f s   ratio %s (target <= 1.5)   rsync --remove-source-files %s s\n' \
  "$t_move_mem" "$t_cp_check" "$(ratio "$t_move_mem" "$t_cp_check")" "$t_rsync"
printf 'copy 40 x %s MiB to tmpfs %6.3f s   cp+sha256      %8.3f s   ratio %s (target <= 1.5)\n' \
  "$STACK_MIB" "$t_copy" "$t_cp" "$(ratio "$t_copy" "$t_cp")"
printf 'digest                  %8.3f s   sha256sum      %8.3f s   throughput %s of sha256sum (target >= 0.90)\n' \
  "$t_digest" "$t_sha" "$(ratio "$t_sha" "$t_digest")"
