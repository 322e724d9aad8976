// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The entry point on POSIX, where arguments and file names are bytes, passed on as they
// are.

#include "front_end.hpp"

int main(int argc, char** argv) {
    return nybblex::run(argc, argv);
}
