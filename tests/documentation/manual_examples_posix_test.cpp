// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The manual page's examples, run as a shell runs them: the pipeline through standard input
// and output, and the batch of conversions in parallel, taken from the page itself.

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "reference.hpp"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::command_for;
using test::CommandLine;
using test::expect_outcome;
using test::line;
using test::read_file;
using test::write_file;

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

} // namespace
} // namespace nybblex
