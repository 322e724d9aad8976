// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The program's entry point. Windows hands a program its arguments as UTF-16 through
// wmain; POSIX as bytes through main. Either way the platform turns them into the text the
// front end takes, and the front end does the rest.

#include "front_end.hpp"
#include "platform.hpp"

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    return nybblex::run(argc, nybblex::platform::arguments(argc, argv));
}
