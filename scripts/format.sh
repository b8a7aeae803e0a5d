#!/usr/bin/env bash
# Lays out every C++ source and header of the project as .clang-format says (clang-format 14):
#   bash scripts/format.sh            formats them in place
#   bash scripts/format.sh --check    changes nothing; names each file that differs and fails
# Build folders (build*/) and the version control's own files are not touched.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

# Another version lays the same sources out differently, so the version is fixed.
format=clang-format-14
if ! command -v "$format" >/dev/null; then
  echo "format.sh: $format is missing (bash scripts/install-deps.sh installs it)" >&2
  exit 1
fi

cd "$here"
files=()
while IFS= read -r -d '' file; do
  files+=("${file#./}")
done < <(find . \( -path './build*' -o -path './.git' \) -prune -o \
              -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) -print0 | sort -z)

if [ "$check" = 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$format" -i --style=file
  echo "format.sh: ${#files[@]} files formatted"
  exit 0
fi

differ=0
for file in "${files[@]}"; do
  if ! "$format" --style=file "$file" | cmp -s - "$file"; then
    echo "format.sh: $file is not laid out as .clang-format says ($format -i $file)" >&2
    differ=$((differ + 1))
  fi
done
if [ "$differ" -gt 0 ]; then
  echo "format.sh: $differ file(s) to format: bash scripts/format.sh" >&2
  exit 1
fi
echo "format.sh: ${#files[@]} files checked"
