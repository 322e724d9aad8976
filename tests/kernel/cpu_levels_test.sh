#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The nybblex developers
#
# Both programs on an x86-64 processor without AVX2 and on one with it, under qemu-user's
# models of them, Westmere and Haswell: the kernels are built for both and one is picked
# when the program starts, so each model gives the same bytes and the same lines as the
# processor that runs this test (whichever it is), and the round trip gives the source
# back. A program that needs AVX2 dies on Westmere with SIGILL, and fails here.
#
#   cpu_levels_test.sh NYBBLEX NYBBLEPACK
#
# Exits with 77, skipped, where qemu-x86_64 is not installed.
set -u
nybblex=$(realpath "$1")
nybblepack=$(realpath "$2")

if ! command -v qemu-x86_64 >/dev/null; then
    echo "not run: qemu-x86_64 (Debian's qemu-user) is not installed"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

# Every byte value, then random bytes: three whole blocks of 128 KiB and a tail that is
# none, which the vector loops and their ends see. nybblepack refuses it, saying where.
i=0
while [ $i -lt 256 ]; do
    printf "\\$(printf %o $i)"
    i=$((i + 1))
done >source.bin
head -c $((3 * 131072 + 1001)) /dev/urandom >>source.bin

# One run: its status, its standard output, and what the destination holds, if any.
run() { # NAME EMULATOR... PROGRAM SOURCE DESTINATION
    name=$1
    shift
    "$@" >"$name.out" 2>"$name.err"
    echo "status $?" >>"$name.out"
    # qemu says which of a model's features it cannot give, which is none of ours.
    grep -v '^qemu-x86_64: warning: ' "$name.err" >>"$name.out"
}

for model in native Westmere Haswell; do
    emulator=""
    [ "$model" = native ] || emulator="qemu-x86_64 -cpu $model"
    # shellcheck disable=SC2086 # the emulator's words
    {
        run "$model-expand" $emulator "$nybblex" source.bin "$model.nib"
        run "$model-pack" $emulator "$nybblepack" "$model.nib" "$model.bin"
        run "$model-missing" $emulator "$nybblex" missing.bin out.nib
        run "$model-not-nibbles" $emulator "$nybblepack" source.bin out.bin
    }
    [ "$(cat "$model-expand.out")" = "status 0" ] || fail "$model: nybblex: $(cat "$model-expand.out")"
    [ "$(cat "$model-pack.out")" = "status 0" ] || fail "$model: nybblepack: $(cat "$model-pack.out")"
    cmp -s source.bin "$model.bin" || fail "$model: the round trip did not give the source back"
done
for model in Westmere Haswell; do
    cmp -s native.nib "$model.nib" || fail "$model: nybblex wrote other bytes"
    for case in missing not-nibbles; do
        cmp -s "native-$case.out" "$model-$case.out" ||
            fail "$model: $case: $(cat "$model-$case.out") rather than $(cat "native-$case.out")"
    done
done
grep -q '^Error: Unable to pack file SOURCE.BIN: offset 16 holds 0x10, not a nibble !$' \
    native-not-nibbles.out || fail "nybblepack: $(cat native-not-nibbles.out)"
[ $failed -eq 0 ] && echo "the same bytes and lines without AVX2 (Westmere) and with it (Haswell)"
exit $failed
