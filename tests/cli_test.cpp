// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The tool as a user or a script meets it: a separate process, its arguments, the files
// it touches, the one line it prints and its exit status. The program under test comes
// from the environment (program_under_test.hpp).

#include "command_line.hpp"
#include "expand_nibbles.hpp"
#include "file_bytes.hpp"
#include "reference.hpp"
#include "same_bytes.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif
#if defined(_WIN32)
#include <windows.h>
#endif

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::command_for;
using test::CommandLine;
using test::expect_outcome;
using test::line;
using test::program_under_test;
using test::read_file;
using test::same_bytes;
using test::usage_line;
using test::utf8_path;
using test::write_file;

TEST_F(CommandLine, ConvertsFiles) {
    struct conversion {
        const char* name;
        std::string packed;
    };
    const conversion cases[] = {
        {"empty", ""},
        {"the example of the manual", "\x12\xAB\xF0"},
        // 0x0A, 0x0D and 0x1A pass unchanged only if both files are binary.
        {"every byte value", test::every_byte_value()},
        {"several blocks", test::random_bytes(3 * expand_block_bytes + 5)},
    };
    for (const auto& [name, packed] : cases) {
        SCOPED_TRACE(name);
        write_file("in.bin", packed);
        // A longer earlier destination must not leave a tail behind.
        write_file("out.bin", std::string(2 * packed.size() + 100, 'x'));

        expect_outcome(run({"in.bin", "out.bin"}), 0, "");
        EXPECT_TRUE(same_bytes(read_file("out.bin"), test::reference_expand(packed)));
        EXPECT_TRUE(same_bytes(read_file("in.bin"), packed));
    }
}

TEST_F(CommandLine, CreatesAnAbsentDestination) {
    write_file("in.bin", "\x5A");
    expect_outcome(run({"in.bin", "new.bin"}), 0, "");
    EXPECT_EQ(read_file("new.bin"), "\x0A\x05");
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
        expect_outcome(run(arguments), 4, usage_line);
        EXPECT_EQ(listing(), (std::set<std::string>{"in.bin", "old.bin"}));
        EXPECT_EQ(read_file("old.bin"), "keep");
    }
}

TEST_F(CommandLine, UsageLineNamesTheToolWhateverItWasStartedAs) {
    const fs::path renamed = root_ / ("renamed" + program_under_test().extension().string());
    fs::copy_file(program_under_test(), renamed);
    expect_outcome(run({}, renamed), 4, usage_line);
}

struct failure_case {
    std::vector<std::string> arguments;
    std::string line; // without its line end
    int status;
};

// A source that cannot be opened is reported before the destination is even looked at.
TEST_F(CommandLine, UnopenableSourceLeavesDestinationAlone) {
    const failure_case cases[] = {
        {{"data/in.bin", "out.bin"}, "Error: Unable to open file DATA/IN.BIN !", 1},
        {{"", "out.bin"}, "Error: Unable to open file  !", 1},
        {{"adir", "out.bin"}, "Error: Unable to open file ADIR !", 1},
        // The path is text, never a format.
        {{"100%done.bin", "out.bin"}, "Error: Unable to open file 100%DONE.BIN !", 1},
        {{"%s%n%x%%.bin", "out.bin"}, "Error: Unable to open file %S%N%X%%.BIN !", 1},
        // Only a to z are upper-cased; digits, capitals, punctuation and the bytes of
        // a UTF-8 letter stay as they are.
        {{"Dir_9/m\xC3\xA9nu-x.BIN", "out.bin"},
         "Error: Unable to open file DIR_9/M\xC3\xA9NU-X.BIN !",
         1},
        // Both ends of a to z, and the characters just outside them, which stay.
        {{"az`{@[.bin", "out.bin"}, "Error: Unable to open file AZ`{@[.BIN !", 1},
    };
    for (const auto& [arguments, expected, status] : cases) {
        SCOPED_TRACE(arguments[0]);
        fs::create_directory("adir");
        expect_outcome(run(arguments), status, line(expected));
        EXPECT_FALSE(fs::exists("out.bin"));
    }
}

// The destination is refused without changing the source, and above all the source is
// never opened for writing under another of its names.
TEST_F(CommandLine, UnwritableDestinationLeavesSourceAlone) {
    std::vector<failure_case> cases = {
        {{"in.bin", "missing/out.bin"}, "Error: Unable to overwrite file MISSING/OUT.BIN !", 2},
        {{"in.bin", "adir"}, "Error: Unable to overwrite file ADIR !", 2},
        {{"in.bin", "in.bin"}, "Error: Unable to overwrite file IN.BIN !", 2},
        {{"in.bin", "./in.bin"}, "Error: Unable to overwrite file ./IN.BIN !", 2},
        {{"in.bin", "adir/../in.bin"}, "Error: Unable to overwrite file ADIR/../IN.BIN !", 2},
        {{"in.bin", "hard.bin"}, "Error: Unable to overwrite file HARD.BIN !", 2},
        {{"adir/../in.bin", "in.bin"}, "Error: Unable to overwrite file IN.BIN !", 2},
    };
#if defined(_WIN32)
    // Windows file names ignore case and trailing dots, and take either separator.
    cases.push_back({{"in.bin", "IN.BIN"}, "Error: Unable to overwrite file IN.BIN !", 2});
    cases.push_back({{"in.bin", "in.bin."}, "Error: Unable to overwrite file IN.BIN. !", 2});
    cases.push_back(
        {{"in.bin", "adir\\..\\In.Bin"}, "Error: Unable to overwrite file ADIR\\..\\IN.BIN !", 2});
#else
    cases.push_back({{"in.bin", "soft.bin"}, "Error: Unable to overwrite file SOFT.BIN !", 2});
    cases.push_back({{"soft.bin", "in.bin"}, "Error: Unable to overwrite file IN.BIN !", 2});
#endif
    const std::string packed = test::every_byte_value();
    write_file("in.bin", packed);
    fs::create_directory("adir");
    fs::create_hard_link("in.bin", "hard.bin");
#if !defined(_WIN32)
    fs::create_symlink("in.bin", "soft.bin");
#endif
    for (const auto& [arguments, expected, status] : cases) {
        SCOPED_TRACE(arguments[1]);
        expect_outcome(run(arguments), status, line(expected));
        EXPECT_EQ(read_file("in.bin"), packed);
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
            write_file(utf8_path(source), packed);
            const std::set<std::string> before = listing();

            expect_outcome(run({source, destination}, program), 0, "");
            EXPECT_EQ(read_file(utf8_path(destination)), test::reference_expand(packed));
            EXPECT_EQ(read_file(utf8_path(source)), packed);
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

#if defined(_WIN32)
// Windows allows an unpaired surrogate in a file name, which no UTF-8 can hold: the name
// reaches the file system as it was given, and an error line shows U+FFFD in its place.
// The arguments are written in WTF-8, which the test's process start turns into the same
// UTF-16.
TEST_F(CommandLine, UnpairedSurrogateShowsAsReplacementCharacter) {
    expect_outcome(run({"\xED\xA0\x80missing.bin", "out.bin"}), 1,
                   line("Error: Unable to open file \xEF\xBF\xBDMISSING.BIN !"));
    EXPECT_FALSE(fs::exists("out.bin"));
}

TEST_F(CommandLine, NameWithAnUnpairedSurrogateOpens) {
    const HANDLE made = CreateFileW(L"x\xD800y.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE) {
        GTEST_SKIP() << "this file system holds no name with an unpaired surrogate (Wine's "
                        "does not), error "
                     << GetLastError();
    }
    CloseHandle(made);
    write_file(fs::path(L"x\xD800y.bin"), "\x12\xAB");
    expect_outcome(run({"x\xED\xA0\x80y.bin", "x\xED\xB0\x80y.out"}), 0, "");
    EXPECT_EQ(read_file(fs::path(L"x\xDC00y.out")), test::reference_expand("\x12\xAB"));
}
#endif

// What an error line shows of a path: a to z upper-cased, every other byte as it was.
std::string shown(std::string path) {
    std::transform(path.begin(), path.end(), path.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return path;
}

// Whatever the arguments hold, the answer is a fixed line and status, and never a crash
// or a path taken for a format.
TEST_F(CommandLine, HostileArgumentsGetTheirFixedLines) {
    const std::string too_long = std::string(5000, 'n') + "%n%s.bin";
    std::vector<std::string> paths = {
        "%s%s%s%s%s%s%n%n%p%x",
        "back\\sl%%ash\\%d\\",
        std::string("ctrl\x01\x1b[2J\t\r\nname.bin"),
        too_long,
        "nodir/" + too_long,
    };
#if !defined(_WIN32)
    // Not UTF-8: Windows would not pass these bytes through as they are.
    paths.push_back("high\x80\xFF\xFE\xC0"
                    "bytes.bin");
#endif
    write_file("in.bin", "\x12");
    for (const auto& path : paths) {
        SCOPED_TRACE(path.substr(0, 40));
        expect_outcome(run({path, "out.bin"}), 1,
                       line("Error: Unable to open file " + shown(path) + " !"));
        EXPECT_FALSE(fs::exists("out.bin"));
        expect_outcome(run({"in.bin", "nodir/" + path}), 2,
                       line("Error: Unable to overwrite file NODIR/" + shown(path) + " !"));
        EXPECT_EQ(read_file("in.bin"), "\x12");
    }
}

#if defined(_WIN32)
// The batch file of the Windows zip, run by cmd as a user runs it: every .bin file of a
// folder converted into a .nib beside it, names with blanks included, and a line for
// each that says whether it was converted or which of its files was at fault.
TEST_F(CommandLine, ConvertAllBatchFileConvertsAFolderAndTellsEachOutcome) {
    // Beside each other, as in the zip: the batch file runs the nybblex.exe next to it.
    fs::copy_file(fs::absolute(NYBBLEX_CONVERT_ALL_BAT), "convert-all.bat");
    fs::copy_file(program_under_test(), "nybblex.exe");
    fs::create_directories("images/locked.nib"); // a folder: no file can be written there
    write_file("images/good.bin", "\x12\xAB");
    write_file("images/with blanks.bin", "\xF0\x0A");
    write_file("images/locked.bin", "\x5A");
    write_file("images/other.txt", "not a .bin file");
    // Held open by another program that shares it with nobody: it cannot be read.
    write_file("images/busy.bin", "\x01");
    const HANDLE busy = CreateFileW(L"images\\busy.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);

    const auto result = run_command({"cmd", "/c", "convert-all.bat", "images"});
    CloseHandle(busy);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1) << "a file failed, so the batch file must end with 1";
    const std::string out = result.out;
    for (const char* reported : {"good.bin: converted into good.nib\r\n",
                                 "with blanks.bin: converted into with blanks.nib\r\n",
                                 "locked.bin: not converted, the destination locked.nib "
                                 "cannot be written\r\n",
                                 "busy.bin: not converted, the source cannot be read\r\n"}) {
        EXPECT_NE(out.find(reported), std::string::npos) << "missing: " << reported << out;
    }
    EXPECT_NE(out.find("Error: Unable to overwrite file "), std::string::npos) << out;
    EXPECT_EQ(read_file("images/good.nib"), test::reference_expand("\x12\xAB"));
    EXPECT_EQ(read_file("images/with blanks.nib"), test::reference_expand("\xF0\x0A"));
    EXPECT_TRUE(fs::is_directory("images/locked.nib"));
    EXPECT_FALSE(fs::exists("images/other.nib"));
    EXPECT_FALSE(fs::exists("images/busy.nib"));

    // A folder where every file converts: status 0. No such folder: wrong use, status 4.
    fs::remove_all("images/locked.nib");
    const auto again = run_command({"cmd", "/c", "convert-all.bat", "images"});
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(read_file("images/locked.nib"), test::reference_expand("\x5A"));
    EXPECT_EQ(run_command({"cmd", "/c", "convert-all.bat", "missing"}).status, 4);
}

// No file name becomes a command, a variable or an argument split in the batch file: each
// converts and is reported as it is, a file the names speak of survives, and only an
// extension of exactly .bin is taken (*.bin also matches foo.binary through its short
// name). Windows allows no | in a name.
TEST_F(CommandLine, ConvertAllBatchFileTakesEveryNameAsItIs) {
    fs::copy_file(fs::absolute(NYBBLEX_CONVERT_ALL_BAT), "convert-all.bat");
    fs::copy_file(program_under_test(), "nybblex.exe");
    fs::create_directory("images");
    write_file("images/victim.txt", "must survive");
    const std::vector<std::string> stems = {"a & del victim.txt & echo ",
                                            "100%done",
                                            "x%PATH%y",
                                            "Tom & Jerry",
                                            "sprite (1)",
                                            "caret^x",
                                            "bang!x",
                                            "semi;comma,x"};
    for (std::size_t i = 0; i < stems.size(); ++i) {
        write_file("images/" + stems[i] + ".bin", std::string(1, static_cast<char>(i + 1)));
    }
    write_file("images/UPPER.BIN", "\x5A");
    write_file("images/foo.bin", "\x12");
    write_file("images/foo.binary", "\xAB");

    const auto result = run_command({"cmd", "/c", "convert-all.bat", "images"});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(read_file("images/victim.txt"), "must survive");
    for (std::size_t i = 0; i < stems.size(); ++i) {
        const std::string& stem = stems[i];
        const std::string reported = stem + ".bin: converted into " + stem + ".nib\r\n";
        EXPECT_NE(result.out.find(reported), std::string::npos)
            << "missing: " << reported << result.out;
        EXPECT_EQ(read_file("images/" + stem + ".nib"),
                  test::reference_expand(std::string(1, static_cast<char>(i + 1))))
            << stem;
    }
    EXPECT_NE(result.out.find("UPPER.BIN: converted into UPPER.nib\r\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(read_file("images/UPPER.nib"), test::reference_expand("\x5A"));
    EXPECT_EQ(read_file("images/foo.nib"), test::reference_expand("\x12"));
    EXPECT_EQ(result.out.find("foo.binary"), std::string::npos) << result.out;
}
#endif

#if defined(__linux__)
// A destination on a file system that fills up part-way: a 64 KiB tmpfs, mounted in a
// mount namespace of the test's own, so that nothing outside it ever sees the mount.
// A file system that fills up mid-run is a write failure: status 2 and its line, and
// nothing of the result left, neither a new file nor the content of an existing one.
TEST_F(CommandLine, FileSystemFillingUpIsAWriteErrorAndLeavesNoResult) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs in a private mount namespace needs root";
    }
    const std::string packed = test::random_bytes(100'000);
    write_file("in.bin", packed);
    fs::create_directory("small");
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "an existing destination" : "a new destination");
        // The mount ends with the namespace, so what is left in it is told first.
        const std::string script =
            std::string("mount -t tmpfs -o size=64k nybblex-test small || exit 99\n") +
            (existed ? "printf 'earlier content' >small/out.bin\n" : "") +
            "\"$@\"; status=$?\n"
            "if [ -e small/out.bin ]; then wc -c <small/out.bin >left; else echo none >left; fi\n"
            "exit $status";
        const auto result = run_command(
            wrapped({"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"},
                    {"in.bin", "small/out.bin"}));
        if (!result.exited || result.status == 99) {
            GTEST_SKIP() << "cannot mount a tmpfs in a private mount namespace here: "
                         << result.err;
        }
        expect_outcome(result, 2, line("Error: Unable to write file SMALL/OUT.BIN !"));
        EXPECT_EQ(read_file("left"), existed ? "0\n" : "none\n");
        EXPECT_TRUE(same_bytes(read_file("in.bin"), packed));
    }
}

// The manual's pipeline: standard input and output named as files.
TEST_F(CommandLine, ConvertsFromStandardInputToStandardOutput) {
    write_file("in.bin", "\x12\xAB\xF0");
    // Pipes on both sides; the shell hands back nybblex's own status.
    const std::string script =
        "cat in.bin | { \"$@\"; echo $? >status; } | cat >out.nib; exit $(cat status)";
    expect_outcome(run_command(wrapped({"sh", "-c", script, "sh"}, {"/dev/stdin", "/dev/stdout"})),
                   0, "");
    EXPECT_EQ(read_file("out.nib"), test::reference_expand("\x12\xAB\xF0"));
}

// The example of the manual page whose text holds needle, as a shell runs it: the lines
// between .EX and .EE, with the page's escapes undone.
std::string manual_example(std::string_view needle) {
    std::istringstream page(read_file(NYBBLEX_MANUAL_SOURCE));
    std::string example;
    bool inside = false;
    for (std::string text; std::getline(page, text);) {
        if (text == ".EX" || text == ".EE") {
            if (!inside || example.find(needle) == std::string::npos) {
                example.clear();
            } else {
                return example;
            }
            inside = text == ".EX";
            continue;
        }
        for (const auto& [escape, plain] : {std::pair{"\\-", "-"}, std::pair{"\\(aq", "'"}}) {
            for (auto at = text.find(escape); at != std::string::npos; at = text.find(escape)) {
                text.replace(at, std::string_view(escape).size(), plain);
            }
        }
        example += inside ? text + "\n" : "";
    }
    return {};
}

// The manual's batch of conversions run in parallel, as the page writes it, with
// `nybblex` on the PATH: every .bin file below the folder, whatever its name, gets its
// .nib beside it; when one conversion fails, xargs ends with 123.
TEST_F(CommandLine, ManualsParallelBatchConvertsEveryFile) {
    const std::string example = manual_example("xargs -0 -P \"$(nproc)\"");
    ASSERT_NE(example, "") << "no parallel xargs example in " << NYBBLEX_MANUAL_SOURCE;

    fs::create_directory("bin");
    std::string runner = "#!/bin/sh\nexec";
    for (const auto& word : command_for({})) {
        runner += " '" + word + "'";
    }
    write_file("bin/nybblex", runner + " \"$@\"\n");
    fs::permissions("bin/nybblex", fs::perms::owner_all);

    constexpr int numbered_files = 24;
    std::vector<std::pair<std::string, std::string>> files;
    files.reserve(numbered_files + 7);
    for (int i = 0; i < numbered_files; ++i) {
        files.emplace_back("images/" + std::to_string(i) + ".bin",
                           test::random_bytes(1000 + 37 * static_cast<std::size_t>(i),
                                              static_cast<std::uint32_t>(i)));
    }
    files.emplace_back("images/deeper/with blanks and 'quotes'.bin", "\x12\xAB\xF0");
    files.emplace_back("images/deeper/new\nline.bin", "\x5A");
    // The names that a shell or cmd would take for commands, variables or splits.
    files.emplace_back("images/deeper/a & rm victim.txt & echo .bin", "\xAB");
    files.emplace_back("images/deeper/100%done.bin", "\xAC");
    files.emplace_back("images/deeper/x$PATH`y`.bin", "\xAD");
    files.emplace_back("images/deeper/Tom & Jerry (1).bin", "\xAE");
    files.emplace_back("images/deeper/caret^x!;,|.bin", "\xAF");
    fs::create_directories("images/deeper");
    for (const auto& [name, packed] : files) {
        write_file(name, packed);
    }
    const std::vector<std::string> shell = {"sh", "-c", "PATH=\"$PWD/bin:$PATH\"\n" + example};

    write_file("images/deeper/victim.txt", "must survive");
    write_file("images/deeper/foo.binary", "not a .bin file");
    expect_outcome(run_command(shell), 0, "");
    for (const auto& [name, packed] : files) {
        EXPECT_EQ(read_file(name + ".nib"), test::reference_expand(packed)) << name;
    }
    EXPECT_EQ(read_file("images/deeper/victim.txt"), "must survive");
    EXPECT_FALSE(fs::exists("images/deeper/foo.binary.nib"));

    fs::remove("images/3.bin.nib");
    fs::create_directory("images/3.bin.nib"); // cannot be written
    const auto result = run_command(shell);
    EXPECT_EQ(result.status, 123);
    EXPECT_EQ(result.out, line("Error: Unable to overwrite file IMAGES/3.BIN.NIB !"));
}

// Real failures from devices that Linux provides for the purpose.
// A small file fails only when the close flushes it, a large one already at a write.
TEST_F(CommandLine, FullDeviceIsAWriteError) {
    for (const std::size_t size : {std::size_t{1000}, std::size_t{300'000}}) {
        SCOPED_TRACE(size);
        const std::string packed = test::random_bytes(size);
        write_file("in.bin", packed);
        expect_outcome(run({"in.bin", "/dev/full"}), 2,
                       line("Error: Unable to write file /DEV/FULL !"));
        EXPECT_TRUE(same_bytes(read_file("in.bin"), packed));
    }
}

#endif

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
