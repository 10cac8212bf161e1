#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The AVX2 kernel's object is built for AVX2. Any inline function of another
# library that it emits out of line (a weak symbol) may be the copy the
# linker keeps for the whole program, which would then fault on processors
# without AVX2. Only the kernel's own weak symbols may be there.
#   test_kernel_isolation.sh OBJECT...   (the render library's objects)
set -euo pipefail
object=""
for o in "$@"; do
    case "$o" in */avx2kernel.cpp.o) object="$o" ;; esac
done
if [ -z "$object" ]; then
    echo "SKIP: no AVX2 kernel in this build"
    exit 0
fi
symbols="$(nm -C --defined-only "$object")"
foreign="$(awk '$2 ~ /^[WVuv]$/' <<< "$symbols" | grep -v 'Avx2Kernel' || true)"
if [ -n "$foreign" ]; then
    echo "FAIL: $object emits weak symbols of other code, built for AVX2:"
    echo "$foreign"
    exit 1
fi
echo "PASS: $(basename "$object") emits no weak symbol but its own"
