// The batch program started as Windows starts programs, with a UTF-16
// command line: directories and files named with characters of code page
// 1252 beyond Latin-1 (the euro sign) are found, and the case names come
// back in the CSV in code page 1252.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "calculation_case.h"
#include "file_bytes.h"
#include "last_input_file.h"
#include "scratch_directory.h"

namespace fsf {
namespace {

namespace fs = std::filesystem;

std::wstring quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

// Runs the batch program in `dir` and returns its exit status.
DWORD run_batch(const fs::path& dir, const std::wstring& arguments) {
    const fs::path program = fs::absolute(BATCH_PROGRAM);
    std::wstring command_line = quoted(program.wstring()) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        dir.c_str(), &startup, &info)) {
        ADD_FAILURE() << "not started: " << GetLastError();
        return 99;
    }
    // Until it ends; the bound only keeps a hung program from hanging the
    // test, which then fails saying so and ends it.
    DWORD status = 99;
    if (WaitForSingleObject(info.hProcess, 120000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(info.hProcess, &status);
    } else {
        ADD_FAILURE() << "the batch program did not end within two minutes";
        TerminateProcess(info.hProcess, 99);
        WaitForSingleObject(info.hProcess, 60000);
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return status;
}

TEST(BatchOnWindows, PathsOfCodePage1252FromTheUtf16CommandLine) {
    const test::ScratchDirectory scratch("win_batch");
    const fs::path dir = scratch.path();
    fs::create_directories(dir / L"f\u00E4lle\u20AC");
    fs::create_directories(dir / L"lib\u20AC");
    fs::copy_file(fs::absolute(STAND_IN_LIBRARY), dir / L"lib\u20AC" / L"ZIVIZ_O6.dll");
    CalculationCase c;
    c.CMODE = 3;
    {
        std::ofstream out(dir / L"f\u00E4lle\u20AC" / L"\u20AC1.txt", std::ios::binary);
        out << last_input_contents(c, c.compose_intstr());
    }
    const DWORD status =
        run_batch(dir, L"--library " + quoted(L"lib\u20AC\\ZIVIZ_O6.dll") + L" -j 1 -o " +
                           quoted(L"r\u20AC.csv") + L" " + quoted(L"f\u00E4lle\u20AC"));
    EXPECT_EQ(status, 0u);
    const std::string csv = test::file_bytes(dir / L"r\u20AC.csv");
    // "fälle€/€1.txt" in code page 1252: 0xE4 for ä, 0x80 for €; the case
    // column separates directories with "/" on every system.
    EXPECT_NE(csv.find("\nf\xE4lle\x80/\x80"
                       "1.txt,ok,,3,"),
              std::string::npos)
        << csv;
}

}  // namespace
}  // namespace fsf
