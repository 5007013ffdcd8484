// The Windows side of the seams: where the library is looked for, the
// system's own failure texts, code page 1252 and files named in UTF-16.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "calculation_case.h"
#include "calculation_library.h"
#include "calculation_run.h"
#include "failure_text.h"
#include "file_exists.h"
#include "item_reader.h"
#include "last_input_file.h"
#include "platform_text.h"
#include "scratch_directory.h"

namespace fsf {
namespace {

using test::failure_text;

namespace fs = std::filesystem;

// The current directory and PATH changed for one test, and put back.
class Surroundings {
  public:
    Surroundings() : cwd_(fs::current_path()) {
        wchar_t buffer[32768];
        DWORD n = GetEnvironmentVariableW(L"PATH", buffer, 32768);
        path_.assign(buffer, n);
    }
    ~Surroundings() {
        fs::current_path(cwd_);
        SetEnvironmentVariableW(L"PATH", path_.c_str());
    }
    void put_on_path(const fs::path& dir) {
        SetEnvironmentVariableW(L"PATH", (dir.wstring() + L";" + path_).c_str());
    }

  private:
    fs::path cwd_;
    std::wstring path_;
};

bool is_system_sentence(const std::string& reason) {
    return !reason.empty() && reason.find("system error") == std::string::npos &&
           reason.find_first_of("\r\n") == std::string::npos && reason.back() != ' ';
}

TEST(LibrarySearch, NeitherTheCurrentDirectoryNorPathIsSearched) {
    // Before the surroundings, which give the current directory back before
    // the directories go: Windows removes no current directory.
    test::ScratchDirectory planted("win_planted");
    test::ScratchDirectory program("win_program");
    Surroundings surroundings;
    fs::copy_file(STAND_IN_LIBRARY, planted / library_file_name());
    fs::current_path(planted.path());
    surroundings.put_on_path(planted.path());

    SharedLibrary library = SharedLibrary::beside_program(program.path());
    auto loaded = library.load();
    ASSERT_FALSE(loaded);
    const std::string& reason = reason_of(loaded);
    const std::string lead = "The calculation library ZIVIZ_O6.dll could not be loaded: ";
    ASSERT_EQ(reason.substr(0, lead.size()), lead) << reason;
    EXPECT_TRUE(is_system_sentence(reason.substr(lead.size()))) << reason;
}

TEST(LibrarySearch, TheCopyBesideTheProgramIsLoadedAndCalled) {
    // Before the surroundings, as above; the library is unloaded before its
    // directory goes.
    test::ScratchDirectory planted("win_decoy");
    test::ScratchDirectory program("win_beside");
    Surroundings surroundings;
    // The current directory holds a library of that name without the entry:
    // were it taken, the entry would be missing.
    fs::copy_file(NO_ENTRY_LIBRARY, planted / library_file_name());
    fs::current_path(planted.path());

    fs::copy_file(STAND_IN_LIBRARY, program / library_file_name());
    SharedLibrary library = SharedLibrary::beside_program(program.path());
    ASSERT_EQ(failure_text(library.load()), std::nullopt);
    CalculationResults results;
    ASSERT_EQ(failure_text(calculation_run(CalculationCase(), program.path(), library, results)),
              std::nullopt);
    EXPECT_EQ(results.cells.ERR_VALUE, 0);
    EXPECT_EQ(results.INTSTR.substr(374, 6), "SI1.00");
}

TEST(LibrarySearch, MissingEntryIsNamedWithTheSystemsReason) {
    SharedLibrary library = SharedLibrary::at_path(NO_ENTRY_LIBRARY);
    auto loaded = library.load();
    ASSERT_FALSE(loaded);
    const std::string& reason = reason_of(loaded);
    const std::string name = fs::path(NO_ENTRY_LIBRARY).filename().string();
    const std::string lead = "The calculation library " + name + " has no entry ZIVIZ_O6: ";
    ASSERT_EQ(reason.substr(0, lead.size()), lead) << reason;
    EXPECT_TRUE(is_system_sentence(reason.substr(lead.size()))) << reason;
}

struct CodeRow {
    unsigned char byte;
    wchar_t character;
};

TEST(PlatformText, CodePage1252BothWays) {
    const CodeRow rows[] = {
        {'A', L'A'},       {0xB5, L'\u00B5'},  // the micro sign, as in Latin-1
        {0xE9, L'\u00E9'}, {0xFF, L'\u00FF'},
        {0x80, L'\u20AC'},  // euro sign: here the two sets differ
        {0x96, L'\u2013'}, {0x9F, L'\u0178'},
    };
    for (const CodeRow& row : rows) {
        const std::string text(1, static_cast<char>(row.byte));
        EXPECT_EQ(wide_from_text(text), std::wstring(1, row.character)) << int(row.byte);
        EXPECT_EQ(text_from_wide(std::wstring(1, row.character)), text) << int(row.byte);
    }
    // Every byte comes back as itself, those without a character among them.
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(text_from_wide(wide_from_text(all)), all);
    // What the code page lacks is '?', never a look-alike.
    EXPECT_EQ(text_from_wide(L"x\u4E2D\u0141y"), "x??y");
}

TEST(WidePaths, ProgramFilesInADirectoryNamedOutsideTheCodePage) {
    // "Daten€中": one character of code page 1252 outside Latin-1, one outside
    // code page 1252 altogether.
    test::ScratchDirectory scratch("win_wide");
    const fs::path dir = scratch / L"Daten\u20AC\u4E2D";
    fs::create_directory(dir);
    CalculationCase c;
    c.CMODE = -3;
    const std::string contents = last_input_contents(c, c.compose_intstr());
    ASSERT_EQ(failure_text(write_last_input(dir / kLastInputFileName, contents)), std::nullopt);
    EXPECT_TRUE(fs::exists(dir / L"Last_input.txt"));
    EXPECT_TRUE(Interface_to_ZIVIZ_O6_DLL::File_Exists(dir / kLastInputFileName));
    FileBytes back = read_file_bytes(dir / kLastInputFileName);
    ASSERT_TRUE(back) << reason_of(back);
    EXPECT_EQ(*back, contents);

    // A message names the file in the program's 8-bit set.
    auto written = write_last_input(dir / L"missing" / kLastInputFileName, contents);
    ASSERT_FALSE(written);
    EXPECT_NE(reason_of(written).find("\\Daten\x80?\\missing\\Last_input.txt"),
              std::string::npos)
        << reason_of(written);
}

TEST(WidePaths, DirectoryIsNotAFile) {
    test::ScratchDirectory dir("win_folder");
    fs::create_directory(dir / kLastInputFileName);
    EXPECT_FALSE(Interface_to_ZIVIZ_O6_DLL::File_Exists(dir / kLastInputFileName));
    const FileBytes folder = read_file_bytes(dir / kLastInputFileName);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.failure().why, platform::NotOpened::Why::not_a_file);
    const FileBytes absent = read_file_bytes(dir / L"absent");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.failure().why, platform::NotOpened::Why::missing);
}

}  // namespace
}  // namespace fsf
