#!/usr/bin/env bash
# Off-screen rendering of a built program on a profile of its own whose catalogue holds a
# generated archive of real FITS files: the overview in German and Storage and copies in
# English. Each image is read back (1600 × 1000, at least 200 colours) and kept in OUT. Any
# failure prints the program's line and fails the script. With --time it prints the wall time
# of each rendering (the benchmark form).
# Usage: scripts/render.sh BUILD_DIR OUT [--time]
set -euo pipefail

BUILD=$(realpath "$1")
OUT=$(realpath -m "$2")
TIME=${3:-}
cmake --build "$BUILD" --target corvane bench_scan image_check -j "${JOBS:-$(nproc)}" > /dev/null
PROGRAM="$BUILD/bin/corvane"
[[ -x "$PROGRAM" ]] || PROGRAM=$(find "$BUILD" -name corvane -type f -perm -u+x | head -1)
SCAN=$(find "$BUILD" -name bench_scan -type f -perm -u+x | head -1)
CHECK=$(find "$BUILD" -name image_check -type f -perm -u+x | head -1)

rm -rf "$OUT"
mkdir -p "$OUT"
HOME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/corvane-render-home-XXXXXX")
trap 'rm -rf "$HOME_DIR"' EXIT
mkdir -p "$HOME_DIR/.config" "$HOME_DIR/.local/share/corvane"
"$SCAN" generate "$HOME_DIR/archive" > /dev/null
"$SCAN" scan "$HOME_DIR/archive" "$HOME_DIR/.local/share/corvane/corvane.sqlite3" > /dev/null 2>&1

status=0
render() {
  local name=$1
  shift
  local image="$OUT/render-$name.png" printed code=0 start end
  start=$(date +%s.%N)
  printed=$(env HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_DATA_HOME="$HOME_DIR/.local/share" \
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$PROGRAM" --render "$image" "$@" 2> "$OUT/render-$name.log") || code=$?
  end=$(date +%s.%N)
  if [[ $code -ne 0 ]]; then
    echo "render $name FAILED (exit $code): $printed"
    cat "$OUT/render-$name.log"
    status=1
    return
  fi
  local read
  read=$("$CHECK" "$image") || { echo "render $name FAILED: $image does not read back"; status=1; return; }
  local size=${read%% *} colours=${read##* }
  if [[ "$size" != "1600x1000" || "$colours" -lt 200 ]]; then
    echo "render $name FAILED: $image is $size with $colours colours"
    status=1
    return
  fi
  if [[ "$TIME" == "--time" ]]; then
    printf 'render %-12s %6.2f s  (%s, %s colours)\n' "$name" "$(awk -v a="$start" -v b="$end" 'BEGIN{print b-a}')" "$size" "$colours"
  else
    echo "render $name: $printed ($size, $colours colours)"
  fi
}
render overview-de
render safety-en safety en
exit $status
