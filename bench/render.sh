#!/usr/bin/env bash
# Wall time of the whole program rendering the overview and Storage and copies of the generated
# 100,000-frame catalogue (release build; target 10 s each).
# Usage: bench/render.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build/release}")
cmake --build "$BUILD" --target corvane archive_catalogue image_check -j "${JOBS:-$(nproc)}" > /dev/null
find_program() { find "$BUILD" -name "$1" -type f -perm -u+x | head -1; }
PROGRAM=$(find_program corvane)
CATALOGUE=$(find_program archive_catalogue)
CHECK=$(find_program image_check)

HOME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/corvane-render-bench-XXXXXX")
trap 'rm -rf "$HOME_DIR"' EXIT
mkdir -p "$HOME_DIR/.config"
"$CATALOGUE" "$HOME_DIR/.local/share/corvane/corvane.sqlite3"
for args in "overview.png" "safety.png safety en"; do
  set -- $args
  start=$(date +%s.%N)
  env HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_DATA_HOME="$HOME_DIR/.local/share" \
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$PROGRAM" --render "$HOME_DIR/$1" "${@:2}" > /dev/null 2>&1
  end=$(date +%s.%N)
  printf '%-12s %6.2f s wall  (%s)  target 10 s\n' "${1%.png}" "$(awk -v a="$start" -v b="$end" 'BEGIN{print b-a}')" \
    "$("$CHECK" "$HOME_DIR/$1")"
done
