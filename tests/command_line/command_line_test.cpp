// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The command line that every platform keeps, as a user or a script meets it: a separate
// process, its arguments, the files it touches, the one line it prints and its exit
// status. The program under test comes from the environment (program_under_test.hpp).

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "nibble_streams.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::CommandLine;
using test::expect_outcome;
using test::line;
using test::program_under_test;
using test::read_file;
using test::result_of;
using test::same_bytes;
using test::source_of;
using test::usage_line;
using test::utf8_path;
using test::write_file;

TEST_F(CommandLine, ConvertsFiles) {
    struct conversion {
        const char* name;
        std::string packed;
        bool destination_existed;
    };
    const conversion cases[] = {
        {"empty", "", true},
        {"into a new file", "\x5A", false},
        // 0x0A, 0x0D and 0x1A pass unchanged only if both files are binary.
        {"every byte value", test::every_byte_value(), true},
        {"several blocks", test::random_bytes(3 * packed_block_bytes + 5), true},
    };
    for (const auto& [name, packed, destination_existed] : cases) {
        SCOPED_TRACE(name);
        const std::string source = source_of(packed);
        write_file("in.bin", source);
        fs::remove("out.bin");
        if (destination_existed) {
            // A longer earlier destination must not leave a tail behind.
            write_file("out.bin", std::string(2 * source.size() + 100, 'x'));
        }

        expect_outcome(run({"in.bin", "out.bin"}), 0, "");
        EXPECT_TRUE(same_bytes(read_file("out.bin"), result_of(packed)));
        EXPECT_TRUE(same_bytes(read_file("in.bin"), source));
    }
    // The example of the manuals, byte for byte, whichever way.
    const std::string packed = "\x12\xAB\xF0";
    const std::string unpacked("\x02\x01\x0B\x0A\x00\x0F", 6);
    write_file("in.bin", test::packing() ? unpacked : packed);
    expect_outcome(run({"in.bin", "out.bin"}), 0, "");
    EXPECT_EQ(read_file("out.bin"), test::packing() ? packed : unpacked);
}

// Wrong use touches no file, even when the first two arguments would have worked.
TEST_F(CommandLine, WrongNumberOfArgumentsTouchesNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"in.bin"},
        {"in.bin", "new.bin", "old.bin"},
        {"in.bin", "old.bin", "new.bin", "more.bin"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.size());
        write_file("in.bin", "\x12");
        write_file("old.bin", "keep");
        expect_outcome(run(arguments), 4, usage_line());
        EXPECT_EQ(listing(), (std::set<std::string>{"in.bin", "old.bin"}));
        EXPECT_EQ(read_file("old.bin"), "keep");
    }
}

TEST_F(CommandLine, UsageLineNamesTheToolWhateverItWasStartedAs) {
    const fs::path renamed = root_ / ("renamed" + program_under_test().extension().string());
    fs::copy_file(program_under_test(), renamed);
    expect_outcome(run({}, renamed), 4, usage_line());
}

// A path as an error line shows it: a to z upper-cased, every other byte as it was.
struct shown_path {
    std::string path;
    std::string shown;
};

// Paths that a careless program would take for a format, a terminal command or a buffer's
// size: each gets its fixed line, and never a crash.
std::vector<shown_path> hostile_paths() {
    const std::string too_long = std::string(5000, 'n') + "%n%s.bin";
    const std::string too_long_shown = std::string(5000, 'N') + "%N%S.BIN";
    std::vector<shown_path> paths = {
        {"%s%s%s%s%s%s%n%n%p%x", "%S%S%S%S%S%S%N%N%P%X"},
        {"back\\sl%%ash\\%d\\", "BACK\\SL%%ASH\\%D\\"},
        // A control character shows as '?', as ls shows it, so that a name can neither
        // end the line (and forge another) nor command the terminal that shows it: C0,
        // DEL, and the C1 controls U+0080 to U+009F in UTF-8. The letter after an escape
        // is upper-cased as any other, which is harmless once the escape is gone.
        {"ctrl\x01\x1b[2J\t\r\nname.bin", "CTRL??[2J???NAME.BIN"},
        {"title\x1b]0;pwned\x07.bin", "TITLE?]0;PWNED?.BIN"},
        {"red\x1b[31m\x7f.bin", "RED?[31M?.BIN"},
        {"c1\xC2\x9B"
         "31m\xC2\x85.bin",
         "C1?31M?.BIN"},
        // The ends of C1, and the first character past it (a no-break space), which stays.
        {"\xC2\x80\xC2\x9F\xC2\xA0.bin", "??\xC2\xA0.BIN"},
        {too_long, too_long_shown},
        {"nodir/" + too_long, "NODIR/" + too_long_shown},
    };
#if !defined(_WIN32)
    // Not UTF-8: Windows would not pass these bytes through as they are. In no character,
    // a byte of 0x80 to 0x9F is a C1 control to a terminal of 8-bit characters (0x9B is
    // its ESC [): it shows as '?'. The other bytes stay as they are.
    paths.push_back({"high\x80\xFF\xFE\xC0\x9B"
                     "2Jbytes.bin",
                     "HIGH?\xFF\xFE\xC0?"
                     "2JBYTES.BIN"});
#endif
    return paths;
}

struct failure_case {
    std::vector<std::string> arguments;
    int status;
    std::string line; // without its line end
};

std::vector<failure_case> failure_cases() {
    std::vector<failure_case> cases = {
        // A source that cannot be opened is reported before the destination is even
        // looked at.
        {{"data/in.bin", "out.bin"}, 1, "Error: Unable to open file DATA/IN.BIN !"},
        {{"", "out.bin"}, 1, "Error: Unable to open file  !"},
        {{"adir", "out.bin"}, 1, "Error: Unable to open file ADIR !"},
        // The path is text, never a format.
        {{"100%done.bin", "out.bin"}, 1, "Error: Unable to open file 100%DONE.BIN !"},
        {{"%s%n%x%%.bin", "out.bin"}, 1, "Error: Unable to open file %S%N%X%%.BIN !"},
        // Only a to z are upper-cased; digits, capitals, punctuation and the bytes of
        // a UTF-8 letter stay as they are.
        {{"Dir_9/m\xC3\xA9nu-x.BIN", "out.bin"},
         1,
         "Error: Unable to open file DIR_9/M\xC3\xA9NU-X.BIN !"},
        // Both ends of a to z, and the characters just outside them, which stay.
        {{"az`{@[.bin", "out.bin"}, 1, "Error: Unable to open file AZ`{@[.BIN !"},
        // A path goes out in pieces of 128 bytes, which Windows turns into UTF-16 one at a
        // time: a 4-byte character that would straddle the end of one starts the next.
        {{std::string(124, 'a') + "\xF0\x9F\x98\x80.bin", "out.bin"},
         1,
         "Error: Unable to open file " + std::string(124, 'A') + "\xF0\x9F\x98\x80.BIN !"},
        // The destination is refused without changing the source, and above all the source
        // is never opened for writing under another of its names.
        {{"in.bin", "missing/out.bin"}, 2, "Error: Unable to overwrite file MISSING/OUT.BIN !"},
        // An empty name names no file: nothing is made, nor a result lost somewhere.
        {{"in.bin", ""}, 2, "Error: Unable to overwrite file  !"},
        {{"in.bin", "adir"}, 2, "Error: Unable to overwrite file ADIR !"},
        {{"in.bin", "in.bin"}, 2, "Error: Unable to overwrite file IN.BIN !"},
        {{"in.bin", "./in.bin"}, 2, "Error: Unable to overwrite file ./IN.BIN !"},
        {{"in.bin", "adir/../in.bin"}, 2, "Error: Unable to overwrite file ADIR/../IN.BIN !"},
        {{"in.bin", "hard.bin"}, 2, "Error: Unable to overwrite file HARD.BIN !"},
        {{"adir/../in.bin", "in.bin"}, 2, "Error: Unable to overwrite file IN.BIN !"},
#if defined(_WIN32)
        // Windows file names ignore case and trailing dots, and take either separator.
        {{"in.bin", "IN.BIN"}, 2, "Error: Unable to overwrite file IN.BIN !"},
        {{"in.bin", "in.bin."}, 2, "Error: Unable to overwrite file IN.BIN. !"},
        {{"in.bin", "adir\\..\\In.Bin"}, 2, "Error: Unable to overwrite file ADIR\\..\\IN.BIN !"},
#else
        {{"in.bin", "soft.bin"}, 2, "Error: Unable to overwrite file SOFT.BIN !"},
        {{"soft.bin", "in.bin"}, 2, "Error: Unable to overwrite file IN.BIN !"},
#endif
    };
    for (const auto& [path, shown] : hostile_paths()) {
        cases.push_back({{path, "out.bin"}, 1, "Error: Unable to open file " + shown + " !"});
        cases.push_back({{"in.bin", "nodir/" + path},
                         2,
                         "Error: Unable to overwrite file NODIR/" + shown + " !"});
    }
    return cases;
}

// Every failure before the conversion starts gets its fixed line and status, and touches
// nothing: no file appears, and the source and every other file keep their bytes.
TEST_F(CommandLine, FailureBeforeTheConversionTouchesNothing) {
    const std::string packed = test::every_byte_value();
    write_file("in.bin", packed);
    fs::create_directory("adir");
    fs::create_hard_link("in.bin", "hard.bin");
#if !defined(_WIN32)
    fs::create_symlink("in.bin", "soft.bin");
#endif
    const std::set<std::string> before = listing();
    for (const auto& [arguments, status, expected] : failure_cases()) {
        SCOPED_TRACE(arguments[0].substr(0, 40) + " into " + arguments[1].substr(0, 40));
        expect_outcome(run(arguments), status, line(expected));
        EXPECT_EQ(listing(), before);
        EXPECT_TRUE(same_bytes(read_file("in.bin"), packed));
        EXPECT_TRUE(fs::is_empty("adir"));
    }
}

// Names outside every legacy code page open as typed: Cyrillic, CJK, emoji, and a
// fullwidth pair whose ASCII look-alikes are there too, which is what Windows' "best fit"
// makes of the fullwidth names when they pass through a legacy code page. Exactly the
// named files are read and written; nothing else in the folder appears or changes. On
// Windows this holds for the program as Windows before 10 version 1903 runs it as well,
// which ignores the manifest's UTF-8 code page. An error line keeps a name's UTF-8 bytes.
TEST_F(CommandLine, NamesOutsideEveryCodePageOpenAsTyped) {
    struct name_case {
        const char* source;
        const char* destination;
    };
    const name_case cases[] = {
        {"\xD0\x96x.bin", "\xD0\x96x.out"},                               // Zhe
        {"\xE6\x97\xA5\xE6\x9C\xAC.bin", "\xE6\xBC\xA2\xE5\xAD\x97.out"}, // CJK
        {"\xEF\xBD\x81.bin", "\xEF\xBD\x82.out"},                         // fullwidth a and b
        {"\xF0\x9F\x98\x80.bin", "\xF0\x9F\x8E\x89.out"},                 // two emoji
    };
    const std::string packed = "\x12\xAB\xF0";
    for (const auto& program : test::every_program_under_test()) {
        for (const auto& [source, destination] : cases) {
            SCOPED_TRACE(program.filename().string() + ": " + source + " to " + destination);
            for (const auto& entry : fs::directory_iterator(".")) {
                fs::remove(entry.path());
            }
            write_file("a.bin", "a look-alike");
            write_file("b.out", "keep");
            write_file(utf8_path(source), source_of(packed));
            const std::set<std::string> before = listing();

            expect_outcome(run({source, destination}, program), 0, "");
            EXPECT_EQ(read_file(utf8_path(destination)), result_of(packed));
            EXPECT_EQ(read_file(utf8_path(source)), source_of(packed));
            EXPECT_EQ(read_file("a.bin"), "a look-alike");
            EXPECT_EQ(read_file("b.out"), "keep");
            std::set<std::string> after = listing();
            EXPECT_EQ(after.erase(destination), 1U);
            EXPECT_EQ(after, before);
        }
        expect_outcome(run({"\xD0\x96missing.bin", "out.bin"}, program), 1,
                       line("Error: Unable to open file \xD0\x96MISSING.BIN !"));
    }
}

// Offset 0 of a process's memory is never mapped, so its first read fails: status 1 and its
// line, and nothing of the result left. Wine gives a Windows program the same file.
TEST_F(CommandLine, FailedReadIsAReadErrorAndLeavesNoResult) {
#if defined(_WIN32)
    const std::string source = "Z:\\proc\\self\\mem";
    const std::string shown_source = "Z:\\PROC\\SELF\\MEM";
#else
    const std::string source = "/proc/self/mem";
    const std::string shown_source = "/PROC/SELF/MEM";
#endif
    if (!fs::exists(source)) {
        GTEST_SKIP() << source << " is a Linux file, which this system does not have";
    }
    write_file("old.bin", "old content");
    for (const char* destination : {"old.bin", "new.bin"}) {
        SCOPED_TRACE(destination);
        expect_outcome(run({source, destination}), 1,
                       line("Error: Unable to read file " + shown_source + " !"));
    }
    EXPECT_EQ(read_file("old.bin"), "");
    EXPECT_FALSE(fs::exists("new.bin"));
}

} // namespace
} // namespace nybblex
