#!/usr/bin/env bash
# Fails when the project's own #include "..." lines make a circle, and names each circle found:
#   bash scripts/include-cycles.sh [FOLDER]     (default: the clone)
# A header that reaches itself through others compiles only in the order the guards happen to
# allow, and the files of a circle can no longer be read, or changed, one at a time.
#
# An include is looked for as the compiler does for the project's own: beside the including
# file, then from the clone's root ("chat/...", "ui/...", "Unit1.h"), then from tests/
# ("support/..."). One the project does not hold (a generated .moc, a system header) is no
# edge. Build folders and the version control's own are not read.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"

declare -A edges=() state=()
files=()
while IFS= read -r -d '' file; do
  files+=("${file#./}")
done < <(find . \( -path './build*' -o -path './.git' \) -prune -o \
              -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) -print0 | sort -z)

for file in "${files[@]}"; do
  dir=$(dirname "$file")
  targets=()
  while IFS= read -r name; do
    for candidate in "$dir/$name" "$name" "tests/$name"; do
      if [ -f "$candidate" ]; then
        targets+=("$(realpath --relative-to=. -m "$candidate")")
        break
      fi
    done
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  edges[$file]="${targets[*]:-}"
done

# Depth first; a file still on the path when it is reached again closes a circle.
circles=0
path=()
visit() {
  local file=$1 next i
  state[$file]=open
  path+=("$file")
  for next in ${edges[$file]:-}; do
    case "${state[$next]:-}" in
      open)
        for ((i = 0; i < ${#path[@]}; i++)); do
          [ "${path[i]}" = "$next" ] && break
        done
        local circle
        printf -v circle '%s -> ' "${path[@]:i}"
        echo "include-cycles.sh: an include circle: $circle$next" >&2
        circles=$((circles + 1))
        ;;
      done) ;;
      *) visit "$next" ;;
    esac
  done
  unset 'path[${#path[@]}-1]'
  state[$file]=done
}
for file in "${files[@]}"; do
  [ -n "${state[$file]:-}" ] || visit "$file"
done

if [ "$circles" -gt 0 ]; then
  echo "include-cycles.sh: $circles include circle(s)" >&2
  exit 1
fi
echo "include-cycles.sh: no include circle among ${#files[@]} files"
