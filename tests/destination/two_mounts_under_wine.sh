#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The nybblex developers
#
# Under Wine every file behind one drive letter has the drive's serial number, and its id
# is its inode number: the first files of two fresh tmpfs mounted behind Z: have one id.
# The destination x.nib in one and the log that standard output appends to in the other
# are two files, which an id alone must not take for one: nothing is written into the log,
# x.nib is not cut, and the refusal's line goes to standard error. The mounts are made in
# Wine's own mount namespace, as root, and taken away again.
#
#   two_mounts_under_wine.sh WINE... PROGRAM.EXE
set -u
[ "$(id -u)" = 0 ] || { echo "skipped: mounting a tmpfs needs root"; exit 77; }
folder=$(mktemp -d)
trap 'umount "$folder/m1" "$folder/m2" 2>/dev/null; rm -rf "$folder"' EXIT
mkdir "$folder/m1" "$folder/m2"
mount -t tmpfs nybblex-test "$folder/m1" && mount -t tmpfs nybblex-test "$folder/m2" ||
    { echo "skipped: cannot mount a tmpfs here"; exit 77; }
printf 'LOG' >"$folder/m1/log.txt"
printf 'OLD' >"$folder/m2/x.nib"
printf '\001\002' >"$folder/m2/src.bin"
[ "$(stat -c %i "$folder/m1/log.txt")" = "$(stat -c %i "$folder/m2/x.nib")" ] ||
    { echo "skipped: the two tmpfs number their first files otherwise here"; exit 77; }

windows() { printf 'Z:%s' "$1" | tr / '\\'; }
"$@" "$(windows "$folder/m2/src.bin")" "$(windows "$folder/m2/x.nib")" \
    >>"$folder/m1/log.txt" 2>"$folder/err"
status=$?
shown=$(windows "$folder/m2/x.nib" | tr a-z A-Z)
failed=0
expect() { # WHAT EXPECTED ACTUAL
    [ "$2" = "$3" ] || { echo "$1: expected '$2', got '$3'"; failed=1; }
}
expect "status" 2 "$status"
printf LOG | cmp -s - "$folder/m1/log.txt" || { echo "the log changed"; failed=1; }
printf OLD | cmp -s - "$folder/m2/x.nib" || { echo "x.nib changed"; failed=1; }
expect "the line" "Error: Unable to overwrite file $shown !" "$(tr -d '\r' <"$folder/err")"
exit $failed
