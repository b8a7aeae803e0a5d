#!/usr/bin/env bash
# scripts/include-cycles.sh on small trees of its own: a circle through three files, found however
# its includes are written (beside the file, from the root, from tests/), is named whole and
# fails the check; includes that only meet again (a diamond), or that the tree does not hold,
# pass it.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/include-cycles.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

tree() {  # tree NAME FILE=INCLUDES... : a fresh tree, each FILE including each of its INCLUDES
  local root=$work/$1 entry file name
  shift
  mkdir -p "$root"
  for entry in "$@"; do
    file=${entry%%=*}
    mkdir -p "$root/$(dirname "$file")"
    : > "$root/$file"
    for name in ${entry#*=}; do
      echo "#include \"$name\"" >> "$root/$file"
    done
  done
  echo "$root"
}

# A circle: the check fails and names the circle's files in order.
root=$(tree circle 'chat/A.h=chat/B.h <vector>' 'chat/B.h=C.h' 'chat/C.h=support/D.h' \
       'tests/support/D.h=../../chat/A.h' 'ui/X.cpp=chat/A.h')
sed -i 's|#include "<vector>"|#include <vector>|' "$root/chat/A.h"
if out=$(bash "$check" "$root" 2>&1); then
  echo "a circle passed the check: $out"; failed=1
elif ! grep -qF 'chat/A.h -> chat/B.h -> chat/C.h -> tests/support/D.h -> chat/A.h' <<<"$out"; then
  echo "the circle was not named whole: $out"; failed=1
fi

# A header including itself is a circle too.
root=$(tree self 'text/S.h=S.h')
if out=$(bash "$check" "$root" 2>&1); then
  echo "a header including itself passed: $out"; failed=1
fi

# A diamond, an include the tree does not hold, and a build folder's circle: no circle.
root=$(tree diamond 'a/Top.h=a/L.h a/R.h moc_Top.cpp' 'a/L.h=a/Base.h' 'a/R.h=a/Base.h' \
       'a/Base.h=' 'build/X.h=Y.h' 'build/Y.h=X.h')
if ! out=$(bash "$check" "$root" 2>&1); then
  echo "no circle, but the check failed: $out"; failed=1
fi
exit "$failed"
