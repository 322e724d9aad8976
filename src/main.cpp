// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The entry point of both programs, built once for each: nybblepack with
// NYBBLEX_PACKING defined, nybblex without. The direction is fixed when the program is
// built, never taken from the name it was started by. Windows hands a program its
// arguments as UTF-16 through wmain; POSIX as bytes through main. Either way the platform
// turns them into the text the front end takes, and the front end does the rest.

#include "front_end.hpp"
#include "platform.hpp"

namespace {

#if defined(NYBBLEX_PACKING)
constexpr const nybblex::direction& program_direction = nybblex::packing;
#else
constexpr const nybblex::direction& program_direction = nybblex::expanding;
#endif

} // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    return nybblex::run(program_direction, argc, nybblex::platform::arguments(argc, argv));
}
