// The system's words for an error, the program's own path and the 8-bit
// texts, as the messages and the file names of the program meet them.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "error_text.h"
#include "own_path.h"
#include "text_encoding.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace fsf::platform {
namespace {

namespace fs = std::filesystem;

TEST(ErrorText, TheCLibrarysTextForAnErrnoValue) {
    struct Row {
        int error;
        const char* text;
    };
    const Row rows[] = {
        {ENOENT, "No such file or directory"},
        {EACCES, "Permission denied"},
        {EISDIR, "Is a directory"},
    };
    for (const Row& row : rows) EXPECT_EQ(errno_text(row.error), row.text) << row.error;
}

#if defined(_WIN32)

TEST(ErrorText, TheSystemsSentenceOnOneLineWithTheFileFilledIn) {
    // Its sentence keeps a place for the file's name.
    const std::string filled = system_error_text(ERROR_BAD_EXE_FORMAT, "ZIVIZ_O6.dll");
    EXPECT_NE(filled.find("ZIVIZ_O6.dll"), std::string::npos) << filled;
    EXPECT_EQ(filled.find("%1"), std::string::npos) << filled;
    // Without a file the place stays as the system wrote it.
    EXPECT_NE(system_error_text(ERROR_BAD_EXE_FORMAT).find("%1"), std::string::npos);
    for (SystemError code :
         {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_BAD_EXE_FORMAT, ERROR_PROC_NOT_FOUND}) {
        const std::string text = system_error_text(code, "x.dll");
        ASSERT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), ' ') << text;
        EXPECT_EQ(text.find("system error"), std::string::npos) << text;
    }
    // A code for which the system has no sentence.
    EXPECT_EQ(system_error_text(0x2000FFFFul), "system error 536936447");
}

TEST(ErrorText, TheLatestFailureIsTheSystemsCode) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(last_system_error(), SystemError{ERROR_PATH_NOT_FOUND});
}

#else

TEST(ErrorText, TheSystemsTextIsTheErrnoText) {
    EXPECT_EQ(system_error_text(EACCES, "x.so"), "Permission denied");
    errno = ENOTDIR;
    EXPECT_EQ(last_system_error(), ENOTDIR);
}

#endif

TEST(OwnPath, TheRunningTestProgramsFile) {
    const fs::path own = own_executable();
    ASSERT_TRUE(own.is_absolute()) << own;
    EXPECT_TRUE(fs::is_regular_file(own)) << own;
    EXPECT_EQ(own.stem(), "platform_tests");
}

struct CodeRow {
    unsigned char byte;
    wchar_t character;
};

TEST(TextEncoding, EveryByteHasItsCharacterAndComesBack) {
    // The two sets agree from 0xA0 on; below it Windows has its own.
#if defined(_WIN32)
    const bool windows = true;
#else
    const bool windows = false;
#endif
    const CodeRow rows[] = {
        {'A', L'A'},
        {0xB5, L'\u00B5'},  // the micro sign
        {0xE9, L'\u00E9'},
        {0xFF, L'\u00FF'},
        {0x80, windows ? L'\u20AC' : L'\u0080'},  // the euro sign on Windows
        {0x96, windows ? L'\u2013' : L'\u0096'},
        {0x9F, windows ? L'\u0178' : L'\u009F'},
    };
    for (const CodeRow& row : rows) {
        const std::string text(1, static_cast<char>(row.byte));
        EXPECT_EQ(wide_from_text(text), std::wstring(1, row.character)) << int(row.byte);
        EXPECT_EQ(text_from_wide(std::wstring(1, row.character)), text) << int(row.byte);
    }
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(text_from_wide(wide_from_text(all)), all);
    EXPECT_EQ(text_from_wide(L""), "");
}

TEST(TextEncoding, WhatTheSetLacksIsAQuestionMarkNeverALookAlike) {
    // U+0141 has the look-alike "L" in a best fit; U+4E2D none at all.
    EXPECT_EQ(text_from_wide(L"x\u4E2D\u0141y"), "x??y");
#if !defined(_WIN32)
    // Latin-1 has no euro sign.
    EXPECT_EQ(text_from_wide(L"\u20AC"), "?");
#endif
}

TEST(TextEncoding, PathsAsTheProgramsTexts) {
    const std::string name = "Daten\xB5/Last_input.txt";
    const fs::path path = path_from_text(name);
    EXPECT_EQ(path.filename(), fs::path("Last_input.txt"));
    EXPECT_EQ(path_text(path), name);
#if defined(_WIN32)
    // The file name in UTF-16; what code page 1252 lacks is '?' in a message.
    EXPECT_EQ(path.native(), L"Daten\u00B5/Last_input.txt");
    EXPECT_EQ(path_text(fs::path(L"a\u4E2D\u20AC")), "a?\x80");
    EXPECT_FALSE(outside_texts_are_utf8());
#else
    // The bytes as they are, whatever they would mean.
    EXPECT_EQ(path.native(), name);
    EXPECT_EQ(path_text(fs::path("\xC3\xA9")), "\xC3\xA9");
    EXPECT_TRUE(outside_texts_are_utf8());
#endif
}

}  // namespace
}  // namespace fsf::platform
