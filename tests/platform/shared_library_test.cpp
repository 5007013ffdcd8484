// A library loaded by its file, its entry found, and the loader's reasons
// where it cannot be.
#include "shared_library.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <string>

#include "platform_test_support.h"

namespace fsf::platform {
namespace {

namespace fs = std::filesystem;
using test::ScratchDirectory;

TEST(SharedLibrary, TheFileNameOfALibraryOnThisSystem) {
#if defined(_WIN32)
    EXPECT_EQ(library_file_name("ZIVIZ_O6"), "ZIVIZ_O6.dll");
#else
    EXPECT_EQ(library_file_name("ZIVIZ_O6"), "libZIVIZ_O6.so");
#endif
}

TEST(SharedLibrary, LoadedByItsPathAndItsEntryFound) {
    auto loaded = LoadedLibrary::load(STAND_IN_LIBRARY);
    ASSERT_TRUE(loaded) << reason_of(loaded);
    LoadedLibrary library = *std::move(loaded);
    EXPECT_TRUE(library);
    auto entry = library.entry("ZIVIZ_O6");
    ASSERT_TRUE(entry) << reason_of(entry);
    EXPECT_NE(*entry, nullptr);

    // An entry that it lacks: the loader's reason, not an address.
    auto missing = library.entry("NO_SUCH_ENTRY");
    ASSERT_FALSE(missing);
    EXPECT_FALSE(reason_of(missing).empty());

    // Moved on, the library stays loaded in its new owner only.
    LoadedLibrary moved = std::move(library);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(library);  // NOLINT: looked at after the move on purpose
    EXPECT_TRUE(moved.entry("ZIVIZ_O6"));
    auto none = library.entry("ZIVIZ_O6");
    ASSERT_FALSE(none);
    EXPECT_EQ(reason_of(none), "no library is loaded");
}

TEST(SharedLibrary, WhatCannotBeLoadedGivesTheLoadersReason) {
    ScratchDirectory dir;
    const fs::path text = dir / library_file_name("NOT_A_LIBRARY");
    test::write_bytes(text, "no library at all");
    for (const fs::path& file : {text, dir / library_file_name("MISSING")}) {
        SCOPED_TRACE(file.string());
        auto loaded = LoadedLibrary::load(file);
        ASSERT_FALSE(loaded);
        const std::string& reason = reason_of(loaded);
        EXPECT_FALSE(reason.empty());
#if defined(_WIN32)
        // The system's sentence on one line, any place for the name filled.
        EXPECT_EQ(reason.find("%1"), std::string::npos) << reason;
        EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
#else
        // The loader names the file it could not load.
        EXPECT_NE(reason.find(file.string()), std::string::npos) << reason;
#endif
    }
}

TEST(SharedLibrary, TheLoadersDirectoriesIncludeTheSystemsOwn) {
    const auto directories = library_search_directories();
    ASSERT_FALSE(directories.empty());
    bool system_directory = false;
    for (const fs::path& dir : directories) {
#if defined(_WIN32)
        std::wstring name = dir.filename().wstring();
        for (wchar_t& ch : name) ch = static_cast<wchar_t>(towlower(ch));
        system_directory = system_directory || name == L"system32";
#else
        system_directory = system_directory || dir == "/lib" || dir == "/usr/lib" ||
                           dir.string().rfind("/lib/", 0) == 0 ||
                           dir.string().rfind("/usr/lib/", 0) == 0;
#endif
    }
    EXPECT_TRUE(system_directory);
}

}  // namespace
}  // namespace fsf::platform
