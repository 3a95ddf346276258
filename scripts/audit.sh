#!/usr/bin/env bash
# The acceptance audit of a built program, in English and German. Each run writes into a new
# folder under a temporary HOME whose XDG folders lie inside it (with a settings file of the
# "user" in place); the tree hash of that home, the audit folders left out, must not change.
# The pictures and JSON files of both runs are kept in OUT/<language> to be looked at. A failed
# run prints its report.json and makes the script fail.
# Usage: scripts/audit.sh PROGRAM OUT
set -euo pipefail

PROGRAM=$(realpath "$1")
OUT=$(realpath -m "$2")
rm -rf "$OUT"
mkdir -p "$OUT"

HOME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/corvane-audit-home-XXXXXX")
trap 'rm -rf "$HOME_DIR"' EXIT
mkdir -p "$HOME_DIR/.config/CORVANE" "$HOME_DIR/.local/share/corvane" "$HOME_DIR/.cache" "$HOME_DIR/.local/state"
printf '[interface]\nlanguage=de\n' > "$HOME_DIR/.config/CORVANE/CORVANE.conf"
printf 'the user catalogue\n' > "$HOME_DIR/.local/share/corvane/corvane.sqlite3"

tree_hash() {
  (cd "$HOME_DIR" && find . -path './audit-*' -prune -o -print0 | LC_ALL=C sort -z |
    while IFS= read -r -d '' entry; do
      if [[ -f "$entry" ]]; then printf '%s %s\n' "$(sha256sum < "$entry" | cut -d' ' -f1)" "$entry"
      else printf 'dir %s\n' "$entry"; fi
    done) | sha256sum | cut -d' ' -f1
}

before=$(tree_hash)
status=0
for language in en de; do
  dir="$HOME_DIR/audit-$language"
  code=0
  env HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_DATA_HOME="$HOME_DIR/.local/share" \
    XDG_CACHE_HOME="$HOME_DIR/.cache" XDG_STATE_HOME="$HOME_DIR/.local/state" \
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
    "$PROGRAM" --audit-acceptance "$dir" "$language" > "$OUT/$language.log" 2>&1 || code=$?
  mkdir -p "$OUT/$language"
  find "$dir" -maxdepth 1 -type f \( -name '*.png' -o -name '*.json' \) -exec cp {} "$OUT/$language/" \;
  if [[ $code -ne 0 ]]; then
    echo "acceptance audit ($language) failed with exit code $code:" >&2
    cat "$dir/report.json" >&2 || tail -n 40 "$OUT/$language.log" >&2
    status=1
  else
    echo "acceptance audit ($language) passed; pictures in $OUT/$language"
  fi
done
after=$(tree_hash)
if [[ "$before" != "$after" ]]; then
  echo "the acceptance audit changed the home folder outside its own folders" >&2
  status=1
fi
exit $status
