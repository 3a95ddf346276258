#!/usr/bin/env bash
# CORVANE's backup engine beside restic on the same trees, one disk, a warm cache. Each case runs
# three rounds, and in each round CORVANE's command and restic's run one right after the other, so
# both meet the same load on a shared machine. Printed per case: the wall-clock seconds of all three
# rounds of each, the ratio corvane/restic of every round and of the medians, and the target the
# ratio of the medians is held to.
#
# Parts (PARTS, default "small lights unchanged restore"):
#   small      SMALL_FILES=10000 FITS frames of 5,760 bytes in SMALL_FOLDERS=100 folders, catalogued
#              through the scan without checksums:
#              - the first backup, CORVANE's preview (which hashes every source) plus run, beside
#                `restic backup` into a fresh `restic init` repository (target: ratio <= 2);
#              - the check of that version, which reads all data, beside `restic check
#                --read-data` (target: ratio <= 1);
#              - the recovery of the whole version into an empty folder, CORVANE's recovery preview
#                as the Backup manager asks for it (objects measured, not read) plus the recovery,
#                beside `restic restore latest --target` (target: ratio <= 2); afterwards the
#                SHA-256 of every recovered file is compared with its source's, for both.
#   lights     2 GB of FITS lights with random pixels (LIGHTS=64 of LIGHT_MIB=32 MiB in NIGHTS=8
#              night folders), catalogued the same way: the first backup (target: ratio < 1), the
#              check (< 1) and, after the checksum backfill (not timed), an unchanged second backup
#              (<= 1), each beside restic's counterpart.
#   unchanged  An unchanged backup of FRAMES=100000 frames of 5,760 bytes in 1,000 folders beside
#              restic's unchanged backup (target: ratio <= 1, no file content read, at most 5 helper
#              requests per entry). The first backups of both are the baseline and are not timed.
#   restore    The recovery of a whole version of 2 GB (40 files of STACK_MIB=50 MiB) into an empty
#              folder, preview plus recovery as in "small", beside `restic restore` (target: ratio
#              <= 1); then the SHA-256 of every recovered file against its source, for both.
# The script exits 1 when a recovered file differs or a byte or request count misses its target.
# Usage: bench/backup_vs_restic.sh [build folder]   (restic comes with scripts/install-deps.sh)
set -euo pipefail

BUILD=${1:-build/release}
BIN="$BUILD/bin"
PARTS=${PARTS:-small lights unchanged restore}
for program in bench_file_transfer bench_backup_restore bench_backup_run; do
  [[ -x "$BIN/$program" ]] || { echo "missing $BIN/$program: build the release tree first" >&2; exit 1; }
done
command -v restic > /dev/null || { echo "restic is missing: run scripts/install-deps.sh" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvane-restic-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# A throwaway repository password, made here and never kept; the cache goes with the work folder.
RESTIC_PASSWORD=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
export RESTIC_PASSWORD RESTIC_CACHE_DIR="$WORK/restic-cache"
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
status=0

median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
# Runs a command, keeps its output in $WORK/out and prints its wall-clock seconds.
timed() {
  local start end
  sync
  start=$(date +%s.%N)
  "$@" > "$WORK/out" || return 1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
# One case: its title, the three rounds of each, the target of the ratio of the medians and whether
# the target is strict ("<") or not ("<=").
report() {
  local title=$1 target=$2 op=$3 i r per=()
  shift 3
  local ours=("${@:1:3}") theirs=("${@:4:3}")
  for i in 0 1 2; do per+=("$(ratio "${ours[$i]}" "${theirs[$i]}")"); done
  r=$(ratio "$(median "${ours[@]}")" "$(median "${theirs[@]}")")
  echo "$title, seconds of three rounds:"
  printf '  %-8s %s\n' corvane "${ours[*]}" restic "${theirs[*]}"
  if awk -v r="$r" -v t="$target" -v op="$op" 'BEGIN { exit !((op == "<" && r < t) || (op == "<=" && r <= t)) }'; then
    echo "  ratio corvane/restic per round: ${per[*]}; of the medians $r (target $op $target) met"
  else
    echo "  ratio corvane/restic per round: ${per[*]}; of the medians $r (target $op $target) MISSED"
  fi
}
# The SHA-256 of every file below a folder, by relative path.
sums() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }
# Every recovered file against its source: the same relative paths and the same SHA-256.
compare_tree() {
  local label=$1 source=$2 restored=$3 count differing
  count=$(find "$source" -type f | wc -l)
  differing=$(diff <(sums "$source") <(sums "$restored") | grep -c '^[<>]' || true)
  if [[ -d "$restored" && $differing == 0 ]]; then
    echo "  $label: all $count recovered files have their source's SHA-256"
  else
    echo "  $label: $differing lines of the SHA-256 lists DIFFER ($count source files)"
    status=1
  fi
}
# The folder of a CORVANE recovery that holds the source tree: the recovery recreates the version's
# layout (the volume folder, then the path below the mount), so it is found by one of the files.
recovered_root() {
  local source=$1 out=$2 probe hit
  probe=$(cd "$source" && find . -type f | sort | head -n 1)
  probe=${probe#./}
  hit=$(find "$out" -type f -path "*/$probe" | head -n 1)
  echo "${hit%/"$probe"}"
}

# Three rounds of a first backup of $DATA (CORVANE, into DEST made anew) and of $TREE (restic, into
# a fresh repository), into c and r; the last CORVANE round's figures in read_bytes, requests,
# entries and inventory.
first_backups() {
  local dest=$1
  c=() r=()
  for _ in 1 2 3; do
    rm -rf "$dest" && mkdir -p "$dest"
    c+=("$(timed "$BIN/bench_backup_run" backup "$DATA" "$dest")")
    read -r _ read_bytes requests entries inventory < "$WORK/out"
    rm -rf "$RESTIC_REPOSITORY" && restic init -q > /dev/null
    r+=("$(timed restic backup -q "$TREE")")
  done
}
# Three rounds of the check of that version in DEST beside `restic check --read-data`.
checks() {
  local dest=$1
  c=() r=()
  for _ in 1 2 3; do
    c+=("$(timed "$BIN/bench_backup_run" verify "$DATA" "$dest" "$inventory")")
    read -r _ read_bytes requests < "$WORK/out"
    r+=("$(timed restic check -q --read-data)")
  done
}

if [[ " $PARTS " == *" small "* ]]; then
  SMALL_FILES=${SMALL_FILES:-10000}
  SMALL_FOLDERS=${SMALL_FOLDERS:-100}
  TREE="$WORK/small"
  DATA="$WORK/data-small"
  "$BIN/bench_backup_run" frames "$TREE" "$SMALL_FOLDERS" $((SMALL_FILES / SMALL_FOLDERS))
  mkdir -p "$DATA"
  "$BIN/bench_backup_run" scan "$DATA" "$TREE"
  cat "$TREE"/*/* > /dev/null
  export RESTIC_REPOSITORY="$WORK/restic-small"
  first_backups "$WORK/corvane-small"
  report "small: first backup of $entries frames in $SMALL_FOLDERS folders (preview and run)" 2.00 "<=" "${c[@]}" "${r[@]}"
  echo "  corvane read $read_bytes bytes of file content in $requests helper requests"
  checks "$WORK/corvane-small"
  report "small: check of the version, reading all data" 1.00 "<=" "${c[@]}" "${r[@]}"
  echo "  corvane read $read_bytes bytes of file content in $requests helper requests"
  c=() r=()
  for _ in 1 2 3; do
    rm -rf "$WORK/out-corvane" "$WORK/out-restic"
    c+=("$(timed "$BIN/bench_backup_restore" restore "$DATA" "$WORK/corvane-small" "$inventory" "$WORK/out-corvane")")
    r+=("$(timed restic restore -q latest --target "$WORK/out-restic")")
  done
  report "small: recovery of the whole version (preview and recovery)" 2.00 "<=" "${c[@]}" "${r[@]}"
  compare_tree corvane "$TREE" "$(recovered_root "$TREE" "$WORK/out-corvane")"
  compare_tree restic "$TREE" "$WORK/out-restic$TREE"
  rm -rf "$TREE" "$DATA" "$WORK/corvane-small" "$RESTIC_REPOSITORY" "$WORK/out-corvane" "$WORK/out-restic"
fi

if [[ " $PARTS " == *" lights "* ]]; then
  TREE="$WORK/lights"
  DATA="$WORK/data-lights"
  NIGHTS=${NIGHTS:-8}
  LIGHTS=${LIGHTS:-64}
  LIGHT_MIB=${LIGHT_MIB:-32}
  "$BIN/bench_backup_run" lights "$TREE" "$NIGHTS" $((LIGHTS / NIGHTS)) "$LIGHT_MIB"
  mkdir -p "$DATA"
  "$BIN/bench_backup_run" scan "$DATA" "$TREE"
  # A warm cache for both: every byte read once before the first timed run.
  cat "$TREE"/*/* > /dev/null
  export RESTIC_REPOSITORY="$WORK/restic-lights"
  first_backups "$WORK/corvane-lights"
  report "lights: first backup of $((LIGHTS * LIGHT_MIB)) MiB in $entries FITS lights (preview and run)" 1.00 "<" "${c[@]}" "${r[@]}"
  echo "  corvane read $read_bytes bytes of file content in $requests helper requests"
  checks "$WORK/corvane-lights"
  report "lights: check of the version" 1.00 "<" "${c[@]}" "${r[@]}"
  echo "  corvane read $read_bytes bytes of file content in $requests helper requests"
  "$BIN/bench_backup_run" backfill "$DATA"
  c=() r=()
  for _ in 1 2 3; do
    c+=("$(timed "$BIN/bench_backup_run" backup "$DATA" "$WORK/corvane-lights")")
    read -r _ read_bytes requests _ < "$WORK/out"
    r+=("$(timed restic backup -q "$TREE")")
  done
  report "lights: unchanged backup (preview and run)" 1.00 "<=" "${c[@]}" "${r[@]}"
  echo "  corvane read $read_bytes bytes of file content in $requests helper requests"
  rm -rf "$TREE" "$DATA" "$WORK/corvane-lights" "$RESTIC_REPOSITORY"
fi

if [[ " $PARTS " == *" unchanged "* ]]; then
  FRAMES=${FRAMES:-100000}
  TREE="$WORK/frames"
  DATA="$WORK/data-frames"
  "$BIN/bench_backup_run" frames "$TREE" 1000 $((FRAMES / 1000))
  mkdir -p "$DATA"
  "$BIN/bench_backup_run" scan "$DATA" "$TREE"
  "$BIN/bench_backup_run" backfill "$DATA"
  mkdir -p "$WORK/corvane-frames"
  "$BIN/bench_backup_run" backup "$DATA" "$WORK/corvane-frames" > /dev/null
  export RESTIC_REPOSITORY="$WORK/restic-frames"
  restic init -q > /dev/null
  restic backup -q "$TREE" > /dev/null
  c=() r=()
  for _ in 1 2 3; do
    c+=("$(timed "$BIN/bench_backup_run" backup "$DATA" "$WORK/corvane-frames")")
    read -r _ read_bytes requests entries _ < "$WORK/out"
    r+=("$(timed restic backup -q "$TREE")")
  done
  report "unchanged: backup of $entries unchanged frames in 1,000 folders (preview and run)" 1.00 "<=" "${c[@]}" "${r[@]}"
  per_entry=$(awk -v a="$requests" -v b="$entries" 'BEGIN { printf "%.2f", a / b }')
  echo "  corvane read $read_bytes bytes of file content in $requests helper requests ($per_entry per entry; targets 0 bytes, <= 5)"
  if [[ $read_bytes != 0 ]] || awk -v p="$per_entry" 'BEGIN { exit !(p > 5) }'; then status=1; fi
  rm -rf "$TREE" "$DATA" "$WORK/corvane-frames" "$RESTIC_REPOSITORY"
fi

if [[ " $PARTS " == *" restore "* ]]; then
  STACK_MIB=${STACK_MIB:-50}
  TREE="$WORK/source"
  DATA="$WORK/data"
  "$BIN/bench_file_transfer" make "$TREE" 40 "$STACK_MIB"
  mkdir -p "$DATA"
  inventory=$("$BIN/bench_backup_restore" backup "$DATA" "$TREE" "$WORK/corvane")
  export RESTIC_REPOSITORY="$WORK/restic"
  restic init -q > /dev/null
  restic backup -q "$TREE" > /dev/null
  c=() r=()
  for _ in 1 2 3; do
    rm -rf "$WORK/out-corvane" "$WORK/out-restic"
    c+=("$(timed "$BIN/bench_backup_restore" restore "$DATA" "$WORK/corvane" "$inventory" "$WORK/out-corvane")")
    r+=("$(timed restic restore -q latest --target "$WORK/out-restic")")
  done
  report "restore: recovery of $((40 * STACK_MIB)) MiB in 40 files (preview and recovery)" 1.00 "<=" "${c[@]}" "${r[@]}"
  compare_tree corvane "$TREE" "$(recovered_root "$TREE" "$WORK/out-corvane")"
  compare_tree restic "$TREE" "$WORK/out-restic$TREE"
fi
exit $status
