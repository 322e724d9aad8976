// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Built for the target and run once at configure time: it ends with 0 only where this
// machine can start the target's programs by itself.
int main() {
    return 0;
}
