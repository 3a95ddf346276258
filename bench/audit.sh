#!/usr/bin/env bash
# Wall time of one acceptance audit per language with the release build (target: 60 s each).
# Usage: bench/audit.sh [build folder, default build/release]
set -euo pipefail

BUILD=${1:-build/release}
PROGRAM="$BUILD/bin/corvane"
[[ -x "$PROGRAM" ]] || { echo "missing $PROGRAM: build the release tree first" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvane-audit-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/home"

for language in en de; do
  start=$(date +%s.%N)
  code=0
  env HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
    "$PROGRAM" --audit-acceptance "$WORK/$language" "$language" > "$WORK/$language.log" 2>&1 || code=$?
  end=$(date +%s.%N)
  awk -v l="$language" -v a="$start" -v b="$end" -v c="$code" \
    'BEGIN { printf "audit %s: %.1f s wall (target 60 s), exit %d\n", l, b - a, c }'
done
