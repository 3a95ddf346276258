#!/usr/bin/env bash
# CORVANE's backup engine beside restic on the same trees, one disk, a warm cache; each figure is
# the median of three runs (with their range), wall clock of the whole command.
#
# Backup part (PARTS contains "backup"): a 2 GB archive of FITS lights with random pixels
# (LIGHTS=64 of LIGHT_MIB=32 MiB in NIGHTS=8 night folders), catalogued through the scan without
# checksums, then
#   - CORVANE's preview (which hashes every source) plus run beside `restic backup` into a fresh
#     `restic init` repository (target: ratio < 1);
#   - the check of that version beside `restic check --read-data` (target: ratio < 1);
#   - after the checksum backfill (not timed), an unchanged second backup beside restic's second
#     `backup` (target: ratio <= 1);
#   - the same unchanged pair on SMALL=100000 frames of 5,760 bytes in 1,000 folders (target:
#     ratio <= 1, no file content read, at most 5 helper requests per entry).
# Restore part (PARTS contains "restore"): restoring a whole version of 2 GB (40 files of
# STACK_MIB=50 MiB each) into an empty folder: CORVANE's recovery preview as the Backup manager
# asks for it (objects measured, not read) plus the recovery itself, beside `restic restore latest
# --target` of the same files, each the best of three on a warm cache. Afterwards the SHA-256 of
# every restored file is compared with its source for both. Target: ratio <= 1.00.
# Usage: bench/backup_vs_restic.sh [build folder]   (installs restic when it is missing)
set -euo pipefail

BUILD=${1:-build/release}
BIN="$BUILD/bin"
PARTS=${PARTS:-backup restore}
for program in bench_file_transfer bench_backup_restore bench_backup_run; do
  [[ -x "$BIN/$program" ]] || { echo "missing $BIN/$program: build the release tree first" >&2; exit 1; }
done
if ! command -v restic > /dev/null; then
  apt-get install -y -q restic > /dev/null || { echo "cannot install restic" >&2; exit 1; }
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvane-restic-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# A throwaway repository password, made here and never kept; the cache goes with the work folder.
RESTIC_PASSWORD=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
export RESTIC_PASSWORD RESTIC_CACHE_DIR="$WORK/restic-cache"
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
status=0

# The median and range of three numbers: "median (low-high)".
median_range() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.2f (%.2f-%.2f)", v[2], v[1], v[3] }'; }
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
# Runs a command, keeps its output in $WORK/out and prints its wall-clock seconds.
timed() {
  local start end
  sync
  start=$(date +%s.%N)
  "$@" > "$WORK/out" || return 1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}
row() { printf '  %-44s %s s\n' "$1" "$2"; }
# "corvane/restic" of the medians, with the target it is held to.
verdict() {
  local name=$1 ours=$2 theirs=$3 op=$4 r
  r=$(ratio "$ours" "$theirs")
  if awk -v r="$r" -v op="$op" 'BEGIN { exit !((op == "<" && r < 1) || (op == "<=" && r <= 1)) }'; then
    echo "  ratio $name corvane/restic: $r (target $op 1.00) met"
  else
    echo "  ratio $name corvane/restic: $r (target $op 1.00) MISSED"
  fi
}

# Three CORVANE backups of the catalogued tree into DEST (emptied first when FRESH=1); the medians'
# figures: seconds, bytes read, helper requests and entries of the last one.
corvane_backups() {
  local data=$1 dest=$2 fresh=$3 times=() t
  for _ in 1 2 3; do
    [[ $fresh == 1 ]] && rm -rf "$dest" && mkdir -p "$dest"
    t=$(timed "$BIN/bench_backup_run" backup "$data" "$dest")
    times+=("$t")
  done
  read -r _ C_READ C_REQUESTS C_ENTRIES C_INVENTORY < "$WORK/out"
  C_TIMES=("${times[@]}")
}
# Three restic backups of TREE into REPO (made anew before each when FRESH=1).
restic_backups() {
  local tree=$1 repo=$2 fresh=$3 times=() t
  export RESTIC_REPOSITORY=$repo
  for _ in 1 2 3; do
    if [[ $fresh == 1 ]]; then
      rm -rf "$repo"
      restic init -q > /dev/null
    fi
    t=$(timed restic backup -q "$tree")
    times+=("$t")
  done
  R_TIMES=("${times[@]}")
}

if [[ " $PARTS " == *" backup "* ]]; then
  LIGHTS_TREE="$WORK/lights"
  NIGHTS=${NIGHTS:-8}
  LIGHTS=${LIGHTS:-64}
  LIGHT_MIB=${LIGHT_MIB:-32}
  "$BIN/bench_backup_run" lights "$LIGHTS_TREE" "$NIGHTS" $((LIGHTS / NIGHTS)) "$LIGHT_MIB"
  mkdir -p "$WORK/data-lights"
  "$BIN/bench_backup_run" scan "$WORK/data-lights" "$LIGHTS_TREE"
  # A warm cache for both: every byte read once before the first timed run.
  cat "$LIGHTS_TREE"/*/* > /dev/null

  corvane_backups "$WORK/data-lights" "$WORK/corvane-lights" 1
  c_backup=("${C_TIMES[@]}")
  c_backup_read=$C_READ c_backup_requests=$C_REQUESTS entries=$C_ENTRIES inventory=$C_INVENTORY
  restic_backups "$LIGHTS_TREE" "$WORK/restic-lights" 1
  r_backup=("${R_TIMES[@]}")

  c_verify=() r_verify=()
  for _ in 1 2 3; do
    c_verify+=("$(timed "$BIN/bench_backup_run" verify "$WORK/data-lights" "$WORK/corvane-lights" "$inventory")")
  done
  read -r _ c_verify_read c_verify_requests < "$WORK/out"
  for _ in 1 2 3; do r_verify+=("$(timed restic check -q --read-data)"); done

  "$BIN/bench_backup_run" backfill "$WORK/data-lights"
  corvane_backups "$WORK/data-lights" "$WORK/corvane-lights" 0
  c_again=("${C_TIMES[@]}")
  c_again_read=$C_READ c_again_requests=$C_REQUESTS
  restic_backups "$LIGHTS_TREE" "$WORK/restic-lights" 0
  r_again=("${R_TIMES[@]}")
  rm -rf "$LIGHTS_TREE" "$WORK/corvane-lights" "$WORK/restic-lights" "$WORK/data-lights"

  SMALL=${SMALL:-100000}
  SMALL_TREE="$WORK/frames"
  "$BIN/bench_backup_run" frames "$SMALL_TREE" 1000 $((SMALL / 1000))
  mkdir -p "$WORK/data-frames"
  "$BIN/bench_backup_run" scan "$WORK/data-frames" "$SMALL_TREE"
  "$BIN/bench_backup_run" backfill "$WORK/data-frames"
  # The first backups of both are the baseline and are not timed.
  mkdir -p "$WORK/corvane-frames"
  "$BIN/bench_backup_run" backup "$WORK/data-frames" "$WORK/corvane-frames" > /dev/null
  export RESTIC_REPOSITORY="$WORK/restic-frames"
  restic init -q > /dev/null
  restic backup -q "$SMALL_TREE" > /dev/null
  corvane_backups "$WORK/data-frames" "$WORK/corvane-frames" 0
  c_small=("${C_TIMES[@]}")
  c_small_read=$C_READ c_small_requests=$C_REQUESTS small_entries=$C_ENTRIES
  restic_backups "$SMALL_TREE" "$WORK/restic-frames" 0
  r_small=("${R_TIMES[@]}")
  rm -rf "$SMALL_TREE" "$WORK/corvane-frames" "$WORK/restic-frames" "$WORK/data-frames"

  echo "backup of $((LIGHTS * LIGHT_MIB)) MiB in $entries FITS lights, median (range) of three:"
  row "corvane preview + run" "$(median_range "${c_backup[@]}")"
  row "restic backup into a fresh repository" "$(median_range "${r_backup[@]}")"
  echo "  corvane read $c_backup_read bytes of file content in $c_backup_requests helper requests"
  verdict backup "$(median "${c_backup[@]}")" "$(median "${r_backup[@]}")" "<"
  row "corvane check of the version" "$(median_range "${c_verify[@]}")"
  row "restic check --read-data" "$(median_range "${r_verify[@]}")"
  echo "  corvane read $c_verify_read bytes of file content in $c_verify_requests helper requests"
  verdict check "$(median "${c_verify[@]}")" "$(median "${r_verify[@]}")" "<"
  row "corvane unchanged preview + run" "$(median_range "${c_again[@]}")"
  row "restic unchanged backup" "$(median_range "${r_again[@]}")"
  echo "  corvane read $c_again_read bytes of file content in $c_again_requests helper requests"
  verdict unchanged "$(median "${c_again[@]}")" "$(median "${r_again[@]}")" "<="
  echo "unchanged backup of $small_entries frames of 5,760 bytes in 1,000 folders:"
  row "corvane unchanged preview + run" "$(median_range "${c_small[@]}")"
  row "restic unchanged backup" "$(median_range "${r_small[@]}")"
  per_entry=$(awk -v a="$c_small_requests" -v b="$small_entries" 'BEGIN { printf "%.2f", a / b }')
  echo "  corvane read $c_small_read bytes of file content in $c_small_requests helper requests ($per_entry per entry; targets 0 bytes, <= 5)"
  verdict "unchanged frames" "$(median "${c_small[@]}")" "$(median "${r_small[@]}")" "<="
  if [[ $c_small_read != 0 ]] || awk -v p="$per_entry" 'BEGIN { exit !(p > 5) }'; then status=1; fi
fi

if [[ " $PARTS " == *" restore "* ]]; then
  STACK_MIB=${STACK_MIB:-50}
  "$BIN/bench_file_transfer" make "$WORK/source" 40 "$STACK_MIB"
  mkdir -p "$WORK/data"
  INVENTORY=$("$BIN/bench_backup_restore" backup "$WORK/data" "$WORK/source" "$WORK/corvane")
  export RESTIC_REPOSITORY="$WORK/restic"
  restic init -q > /dev/null
  restic backup -q "$WORK/source" > /dev/null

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
fi
exit $status
