// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// Stands in for nybblex.exe beside convert-all.bat, to end with a status that nybblex
// itself never does (as a crash, a Ctrl+C or a program that cmd cannot find would):
// called with no arguments it ends with 4, as nybblex does; with any, with the status in
// NYBBLEX_STAND_IN_STATUS, touching no file.

#include <cstdlib>

int main(int argc, char** /*argv*/) {
    if (argc == 1) {
        return 4;
    }
    const char* const status = std::getenv("NYBBLEX_STAND_IN_STATUS");
    return status != nullptr ? std::atoi(status) : 0;
}
