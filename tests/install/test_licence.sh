#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Every source file of ours names its licence in an SPDX line, and COPYING
# holds the licence's text.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root" || exit 1
line='SPDX-License-Identifier: GPL-2.0-or-later'
failed=0

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    list() { git ls-files -- "$@"; }
else
    list() { find . -path ./build -prune -o -path './build-*' -prune -o -type f -print | sed 's|^\./||'; }
fi
sources=$(list '*.cpp' '*.h' '*.inc' '*.py' '*.sh' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' \
               'scripts/*' '.ci/run' | grep -E '\.(cpp|h|inc|py|sh|cmake)$|CMakeLists\.txt$|^scripts/(run|test|fuzz|package)$|^\.ci/run$' \
               | grep -v -E '^scripts/packages' | sort -u)
count=0
for f in $sources; do
    [ -f "$f" ] || continue
    count=$((count + 1))
    # The line opens the file, or follows its #! line.
    if ! head -n 2 "$f" | grep -q -F "$line"; then
        echo "FAILED: $f has no \"$line\" in its first lines"
        failed=$((failed + 1))
    fi
done
[ "$count" -gt 100 ] || { echo "FAILED: only $count source files found"; failed=$((failed + 1)); }
if ! grep -q 'GNU GENERAL PUBLIC LICENSE' COPYING || ! grep -q 'Version 2, June 1991' COPYING; then
    echo "FAILED: COPYING is not the GPL version 2"
    failed=$((failed + 1))
fi
echo "$count source files, $failed failures"
[ "$failed" -eq 0 ]
