#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The nybblex developers
#
# Runs a command in a console: under a pseudo-terminal, of which Wine makes a Windows
# console for the programs it starts, as a user's console window is. What the console
# shows goes to standard output, escape sequences and all; the status is the command's.
#
#   in_console.sh COMMAND [ARGUMENTS...]
set -eu
quoted=""
for word in "$@"; do
    quoted="$quoted'$(printf %s "$word" | sed "s/'/'\\\\''/g")' "
done
exec script -qec "$quoted" /dev/null </dev/null
