#!/usr/bin/env bash
# Restoring a whole version of 2 GB (40 files of STACK_MIB=50 MiB each) into an empty folder:
# CORVANE's recovery preview as the Backup manager asks for it (objects measured, not read) plus
# the recovery itself, beside `restic restore latest --target` of the same files, each the best of
# three on a warm cache. Afterwards the SHA-256 of every restored file is compared with its source
# for both. Target: CORVANE at least as fast as restic (ratio <= 1.00).
# Usage: bench/backup_vs_restic.sh [build folder]   (needs restic on the PATH)
set -euo pipefail

BUILD=${1:-build/release}
BIN="$BUILD/bin"
for program in bench_file_transfer bench_backup_restore; do
  [[ -x "$BIN/$program" ]] || { echo "missing $BIN/$program: build the release tree first" >&2; exit 1; }
done
command -v restic > /dev/null || { echo "restic is not installed" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvane-restic-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
STACK_MIB=${STACK_MIB:-50}
"$BIN/bench_file_transfer" make "$WORK/source" 40 "$STACK_MIB"
mkdir -p "$WORK/data"
INVENTORY=$("$BIN/bench_backup_restore" backup "$WORK/data" "$WORK/source" "$WORK/corvane")
# A throwaway repository: its password is made here and never kept.
RESTIC_PASSWORD=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
export RESTIC_PASSWORD RESTIC_REPOSITORY="$WORK/restic"
restic init -q > /dev/null
restic backup -q "$WORK/source" > /dev/null

source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
corvane_restore() {
  rm -rf "$WORK/out-corvane"
  sync
  wall "$BIN/bench_backup_restore" restore "$WORK/data" "$WORK/corvane" "$INVENTORY" "$WORK/out-corvane"
}
restic_restore() {
  rm -rf "$WORK/out-restic"
  sync
  wall restic restore latest --target "$WORK/out-restic"
}
corvane=$(best_of_three corvane_restore)
restic_time=$(best_of_three restic_restore)

# Every restored file against its source, byte for byte.
status=0
check() {
  local label=$1 restored=$2 file
  while IFS= read -r file; do
    if [[ -f "$restored/$file" ]] && cmp -s <(sha256sum < "$WORK/source/$file") <(sha256sum < "$restored/$file"); then
      echo "$label: bit-exact $file"
    else
      echo "$label: DIFFERENT $file"
      status=1
    fi
  done < <(cd "$WORK/source" && find . -type f | sed 's|^\./||' | sort)
}
# The recovery recreates the version's layout: one folder for the source's drive, then the path.
check corvane "$(find "$WORK/out-corvane" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
check restic "$WORK/out-restic$WORK/source"

echo "restore of $((40 * STACK_MIB)) MiB in 40 files, best of three:"
echo "  corvane recovery preview + recovery: ${corvane} s"
echo "  restic restore latest --target:      ${restic_time} s"
echo "  ratio corvane/restic: $(ratio "$corvane" "$restic_time") (target <= 1.00)"
exit $status
