#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The AVX2 and AVX-512 kernels' objects are built for those instruction
# sets. Any inline function of another library that one of them emits out of
# line (a weak symbol) may be the copy the linker keeps for the whole
# program, which would then fault on processors without them: they may
# hold no weak symbol at all (the kernel's own code has internal linkage).
#   test_kernel_isolation.sh OBJECT...   (the render library's objects)
set -euo pipefail
checked=0
for object in "$@"; do
    case "$object" in
        */avx2kernel.cpp.o | */avx512kernel.cpp.o) ;;
        *) continue ;;
    esac
    symbols="$(nm -C --defined-only "$object")"
    # DW.ref.__gxx_personality_v0 is no code: the pointer to the C++
    # unwinder's routine that every object with a cleanup holds alike.
    foreign="$(awk '$2 ~ /^[WVuv]$/ && $3 !~ /^DW\.ref\.__gxx_personality_v0$/' <<< "$symbols")"
    if [ -n "$foreign" ]; then
        echo "FAIL: $object emits weak symbols, built for its instruction set:"
        echo "$foreign"
        exit 1
    fi
    echo "PASS: $(basename "$object") emits no weak symbol"
    checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || echo "SKIP: no kernel built for another instruction set in this build"
