// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The nybblex developers
//
// The batch file of the Windows zip, convert-all.bat, run by cmd as a user runs it.

#include "command_line.hpp"
#include "file_bytes.hpp"
#include "reference.hpp"

#include <cstddef>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace nybblex {
namespace {

namespace fs = std::filesystem;
using test::CommandLine;
using test::program_under_test;
using test::read_file;
using test::write_file;

// Copies the batch file, and beside it program as nybblex.exe, into the working folder,
// as the zip holds them.
void lay_out_batch_file(const fs::path& program) {
    fs::copy_file(fs::absolute(NYBBLEX_CONVERT_ALL_BAT), "convert-all.bat");
    fs::copy_file(program, "nybblex.exe");
}

// The batch file of the Windows zip, run by cmd as a user runs it: every .bin file of a
// folder converted into a .nib beside it, names with blanks included, and a line for
// each that says whether it was converted or which of its files was at fault.
TEST_F(CommandLine, ConvertAllBatchFileConvertsAFolderAndTellsEachOutcome) {
    // Beside each other, as in the zip: the batch file runs the nybblex.exe next to it.
    lay_out_batch_file(program_under_test());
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
    lay_out_batch_file(program_under_test());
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

// A folder's name is a name, whatever it holds: quoted as a user quotes it at a prompt, it
// never becomes a command, nor ends the batch file's blocks, and its files convert. One
// that does not exist is said to be missing, as it is. (Not "100%": Wine's cmd, unlike
// Windows', reads a batch file's argument again for variables, and loses the %.)
TEST_F(CommandLine, ConvertAllBatchFileTakesAnyFolderName) {
    lay_out_batch_file(program_under_test());
    for (const std::string folder : {"par2)", "Old (2)", "a&b", "x^y", "bang!x", "semi;x"}) {
        SCOPED_TRACE(folder);
        fs::create_directory(folder);
        write_file(folder + "/in.bin", "\x12\xAB");
        const auto result = run_command({"cmd", "/c", "convert-all.bat", folder});
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "in.bin: converted into in.nib\r\n");
        EXPECT_EQ(read_file(folder + "/in.nib"), test::reference_expand("\x12\xAB"));
    }
    // The folder it is called from, spelled as it may be: entering it leaves the current
    // folder as it was, which is no failure here.
    const std::string here = fs::current_path().string();
    for (const std::string& folder : {std::string("."), std::string(".\\"), here, here + "\\"}) {
        SCOPED_TRACE(folder);
        write_file("in.bin", "\x12\xAB");
        fs::remove("in.nib");
        const auto result = run_command({"cmd", "/c", "convert-all.bat", folder});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "in.bin: converted into in.nib\r\n");
        EXPECT_EQ(read_file("in.nib"), test::reference_expand("\x12\xAB"));
    }
    for (const std::string missing :
         {"nothere&echo INJECTED", "nothere)&echo INJECTED", "nothere!x&echo INJECTED"}) {
        SCOPED_TRACE(missing);
        const auto result = run_command({"cmd", "/c", "convert-all.bat", missing});
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 4);
        EXPECT_EQ(result.out, "convert-all: there is no folder \"" + missing + "\"\r\n");
    }
}

// nybblex's own statuses keep their lines. Any other, as a crash, Ctrl+C
// (STATUS_CONTROL_C_EXIT, negative as cmd has it) or cmd's own 9009 for a program it
// cannot find would give, is told as the number, and fails the batch: only 0 says
// "converted". A stand-in program that ends with each takes nybblex.exe's place.
TEST_F(CommandLine, ConvertAllBatchFileTellsEveryStatus) {
    lay_out_batch_file(NYBBLEX_STAND_IN);
    fs::create_directory("images");
    write_file("images/b.bin", "\x12");
    struct status_case {
        const char* status;
        const char* line;
        int batch_status;
    };
    const status_case cases[] = {
        {"0", "b.bin: converted into b.nib", 0},
        {"1", "b.bin: not converted, the source cannot be read", 1},
        {"2", "b.bin: not converted, the destination b.nib cannot be written", 1},
        {"4", "b.bin: not converted, nybblex was called wrongly", 1},
        {"3", "b.bin: not converted, nybblex ended with status 3", 1},
        {"5", "b.bin: not converted, nybblex ended with status 5", 1},
        {"9009", "b.bin: not converted, nybblex ended with status 9009", 1},
        {"-1073741510", "b.bin: not converted, nybblex ended with status -1073741510", 1},
    };
    for (const auto& [status, reported, batch_status] : cases) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(SetEnvironmentVariableA("NYBBLEX_STAND_IN_STATUS", status));
        const auto result = run_command({"cmd", "/c", "convert-all.bat", "images"});
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, batch_status);
        EXPECT_EQ(result.out, std::string(reported) + "\r\n");
    }
    SetEnvironmentVariableA("NYBBLEX_STAND_IN_STATUS", nullptr);
}

// A nybblex.exe that cannot run, or none beside the batch file or on the PATH, is said
// once, before any file is tried, and the batch ends with 4.
TEST_F(CommandLine, ConvertAllBatchFileSaysOnceThatNybblexCannotStart) {
    fs::copy_file(fs::absolute(NYBBLEX_CONVERT_ALL_BAT), "convert-all.bat");
    fs::create_directory("images");
    write_file("images/a.bin", "\x12");
    write_file("images/b.bin", "\x34");
    const auto missing = run_command({"cmd", "/c", "convert-all.bat", "images"});
    EXPECT_EQ(missing.status, 4);
    EXPECT_EQ(missing.out, "convert-all: \"nybblex.exe\" cannot be started\r\n");

    write_file("nybblex.exe", "not a program");
    const auto broken = run_command({"cmd", "/c", "convert-all.bat", "images"});
    EXPECT_EQ(broken.status, 4);
    EXPECT_TRUE(broken.out.starts_with("convert-all: \"") &&
                broken.out.ends_with("\\nybblex.exe\" cannot be started\r\n") &&
                broken.out.find('\n') == broken.out.size() - 1)
        << broken.out;
    EXPECT_FALSE(fs::exists("images/a.nib"));
    EXPECT_FALSE(fs::exists("images/b.nib"));
}

// The batch file, run through a batch file of the test's own that first runs setup, as a
// user at a prompt would: wine's own command line would escape quotes that no user types.
test::process_result run_batch(const test::CommandLine& /*fixture*/, const std::string& setup,
                               const std::string& folder, const fs::path& capture) {
    // Run as its last command, not called: its status is the run's.
    write_file("run.bat", "@echo off\r\n" + setup + "\r\nconvert-all.bat \"" + folder + "\"\r\n");
    return test::run_process({"cmd", "/c", "run.bat"}, capture);
}

// A folder that it cannot enter is said once, with status 4, and no file is touched
// anywhere: not in the folder the caller stands in either, which the loop would otherwise
// convert. Here one whose path is too long for cmd's current folder, as on a Windows
// without LongPathsEnabled (cmd's limit; Wine's cmd has it too, and one of its versions
// fails the pushd without setting the status); no right to the folder is the other
// everyday case, which Wine cannot show to a root user.
TEST_F(CommandLine, ConvertAllBatchFileNeverConvertsAFolderItWasNotGiven) {
    lay_out_batch_file(program_under_test());
    write_file("caller.bin", "\x12");
    write_file("caller.nib", "made by hand");
    const std::string part(200, 'd');
    const std::string deep = part + "\\" + part;
    fs::create_directories(deep);
    write_file(deep + "\\inside.bin", "\x34");
    const auto result = run_batch(*this, "", deep, root_ / "capture");
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.out, "convert-all: cannot enter folder \"" + deep + "\"\r\n");
    EXPECT_EQ(read_file("caller.nib"), "made by hand");
    EXPECT_FALSE(fs::exists(deep + "\\inside.nib"));
}

// The program is found before the folder is entered, beside the batch file or on the
// PATH, and run by its full path: a nybblex.exe lying among the data never runs (here a
// stand-in that converts nothing and ends with 0).
TEST_F(CommandLine, ConvertAllBatchFileNeverRunsAProgramFoundAmongTheData) {
    fs::copy_file(fs::absolute(NYBBLEX_CONVERT_ALL_BAT), "convert-all.bat");
    fs::create_directories("images");
    fs::create_directories("tools");
    fs::copy_file(NYBBLEX_STAND_IN, "images/nybblex.exe");
    write_file("images/a.bin", "\x12\xAB");
    {
        SCOPED_TRACE("nybblex.exe on no PATH and not beside the batch file");
        const auto result =
            run_batch(*this, "set \"PATH=%SystemRoot%\\system32\"", "images", root_ / "capture");
        EXPECT_EQ(result.status, 4);
        EXPECT_EQ(result.out, "convert-all: \"nybblex.exe\" cannot be started\r\n");
        EXPECT_FALSE(fs::exists("images/a.nib"));
    }
    {
        SCOPED_TRACE("nybblex.exe on the PATH");
        fs::copy_file(program_under_test(), "tools/nybblex.exe");
        const auto result =
            run_batch(*this, "set \"PATH=%CD%\\tools;%PATH%\"", "images", root_ / "capture");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "a.bin: converted into a.nib\r\n");
        EXPECT_EQ(read_file("images/a.nib"), test::reference_expand("\x12\xAB"));
    }
}

// A folder with no .bin file says so, so that a mistyped but existing folder does not
// look like a finished batch; that is no failure.
TEST_F(CommandLine, ConvertAllBatchFileSaysThatAFolderHoldsNoBinFile) {
    lay_out_batch_file(program_under_test());
    fs::create_directories("empty");
    write_file("empty/notes.txt", "no .bin file here");
    const auto result = run_batch(*this, "", "empty", root_ / "capture");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "convert-all: no .bin file in \"empty\"\r\n");
}

// Files of names that Windows takes for devices', made and removed by their whole names
// (\\?\...), which go past the names of devices: by its name, std::filesystem would take
// such a file for the device (under Wine it never ends removing the folder).
class device_named_files {
public:
    device_named_files(const fs::path& folder, const std::vector<std::string>& names) {
        for (const auto& name : names) {
            whole_names_.push_back(L"\\\\?\\" + fs::absolute(folder).wstring() + L"\\" +
                                   test::widen(name));
            const HANDLE made = CreateFileW(whole_names_.back().c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            EXPECT_NE(made, INVALID_HANDLE_VALUE) << name << ": error " << GetLastError();
            if (made != INVALID_HANDLE_VALUE) {
                CloseHandle(made);
            }
        }
    }
    device_named_files(const device_named_files&) = delete;
    device_named_files& operator=(const device_named_files&) = delete;
    ~device_named_files() {
        for (const auto& whole_name : whole_names_) {
            DeleteFileW(whole_name.c_str());
        }
    }

private:
    std::vector<std::wstring> whole_names_;
};

// A file whose name Windows takes for a device's (they arrive from other systems and in
// zips) cannot be given to nybblex by its name: its line says so, and the batch fails. On
// a Windows that takes such names for files (11), they convert as any other.
TEST_F(CommandLine, ConvertAllBatchFileTellsOfNamesThatAreDevices) {
    lay_out_batch_file(program_under_test());
    fs::create_directory("images");
    write_file("images/good.bin", "\x12");
    const std::vector<std::string> devices = {"aux.bin", "nul.bin",  "con.bin",  "com1.bin",
                                              "prn.bin", "lpt1.bin", "nul.x.bin"};
    const device_named_files files("images", devices);
    const auto result = run_command({"cmd", "/c", "convert-all.bat", "images"});
    EXPECT_TRUE(result.exited);
    EXPECT_NE(result.out.find("good.bin: converted into good.nib\r\n"), std::string::npos);
    bool any_device = false;
    for (const auto& name : devices) {
        wchar_t full[MAX_PATH];
        GetFullPathNameW(test::widen(name).c_str(), MAX_PATH, full, nullptr);
        const bool device = std::wstring(full).starts_with(L"\\\\.\\");
        any_device = any_device || device;
        const std::string reported =
            device ? name + ": not converted, Windows takes its name for a device\r\n"
                   : name + ": converted into " + name.substr(0, name.size() - 4) + ".nib\r\n";
        EXPECT_NE(result.out.find(reported), std::string::npos)
            << "missing: " << reported << result.out;
    }
    EXPECT_EQ(result.status, any_device ? 1 : 0);
}

} // namespace
} // namespace nybblex
