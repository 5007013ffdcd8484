// The batch's temporary directory: always absolute, whatever the environment
// names, so that a library that changes the current directory cannot take
// it from the workers; and gone with everything in it at the end.
#include "temporary_directory.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cstdlib>
#include <fstream>
#include <optional>

#include "batch_test_support.h"

namespace fsf::platform {
namespace {

namespace fs = std::filesystem;

#if !defined(_WIN32)

// Sets an environment variable, or removes it, for one test; the value of
// before comes back afterwards.
class Environment {
  public:
    Environment(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* before = std::getenv(name)) before_ = before;
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    ~Environment() { before_ ? setenv(name_, before_->c_str(), 1) : unsetenv(name_); }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> before_;
};

TEST(BatchTemporaryDirectory, OnlyAnAbsoluteTMPDIROfADirectoryIsTaken) {
    batch::test::ScratchDir dir("tmpdir");
    fs::create_directories(dir / "relative");
    std::ofstream(dir / "a_file") << "x";
    // Run from `dir`, where each relative name below names a directory.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    struct Row {
        std::optional<std::string> tmpdir;
        std::optional<std::string> tmp;  // which the system's own search would look at
        fs::path expected;
    };
    const std::vector<Row> table = {
        {dir.string(), std::nullopt, dir.path()},
        {std::nullopt, std::nullopt, "/tmp"},
        {"", std::nullopt, "/tmp"},
        {"relative", std::nullopt, "/tmp"},
        {"relative/", std::nullopt, "/tmp"},
        {(dir / "missing").string(), std::nullopt, "/tmp"},
        {(dir / "a_file").string(), std::nullopt, "/tmp"},
        {std::nullopt, "relative", "/tmp"},
        {"", "relative", "/tmp"},
    };
    for (const Row& r : table) {
        const Environment tmpdir("TMPDIR", r.tmpdir);
        const Environment tmp("TMP", r.tmp);
        const auto got = system_temporary_directory();
        ASSERT_TRUE(got) << r.tmpdir.value_or("(none)");
        EXPECT_EQ(*got, r.expected) << r.tmpdir.value_or("(none)");
    }
    fs::current_path(before);
}

// The workers' scratch: where TMPDIR names a directory, there; else in
// memory where the system has that for every user.
TEST(BatchTemporaryDirectory, ScratchGoesToTMPDIROrToMemory) {
    batch::test::ScratchDir dir("scratch_place");
    {
        const Environment tmpdir("TMPDIR", dir.string());
        const auto got = scratch_temporary_directory();
        ASSERT_TRUE(got) << reason_of(got);
        EXPECT_EQ(*got, dir.path());
    }
    const Environment tmpdir("TMPDIR", std::nullopt);
    const auto got = scratch_temporary_directory();
    ASSERT_TRUE(got) << reason_of(got);
    bool memory = false;
#if defined(__linux__)
    struct statfs about {};
    memory = statfs("/dev/shm", &about) == 0 && about.f_type == TMPFS_MAGIC;
#endif
    EXPECT_EQ(*got, memory ? fs::path("/dev/shm") : fs::path("/tmp"));
    // The batch's own directory goes there and is gone at the end.
    fs::path made;
    {
        auto scratch = TemporaryDirectory::make("fsf_scratch_test", TemporaryPlace::scratch);
        ASSERT_TRUE(scratch) << reason_of(scratch);
        made = scratch->path();
        EXPECT_EQ(made.parent_path(), *got);
    }
    EXPECT_FALSE(fs::exists(made));
}

#endif

TEST(BatchTemporaryDirectory, AMadeDirectoryIsAbsoluteAndGoesWithItsContents) {
    fs::path made;
    {
        auto directory = TemporaryDirectory::make("fsf_temporary_test");
        ASSERT_TRUE(directory) << reason_of(directory);
        TemporaryDirectory moved = *std::move(directory);
        made = moved.path();
        EXPECT_TRUE(made.is_absolute()) << made;
        EXPECT_TRUE(made.filename().string().starts_with("fsf_temporary_test-")) << made;
        fs::create_directories(made / "worker-1");
        std::ofstream(made / "worker-1" / "Last_input.txt") << "x";
        // Another one is another directory.
        auto second = TemporaryDirectory::make("fsf_temporary_test");
        ASSERT_TRUE(second) << reason_of(second);
        EXPECT_NE(second->path(), made);
    }
    EXPECT_FALSE(fs::exists(made)) << made;
}

// --scratch-dir: below the directory named, however it is named, and
// nowhere else when it takes none.
TEST(BatchTemporaryDirectory, ADirectoryMadeInANamedPlaceIsThereAndAbsolute) {
    batch::test::ScratchDir dir("named_place");
    fs::create_directories(dir / "place");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    fs::path made;
    {
        auto directory = TemporaryDirectory::make_in("place", "fsf_named_test");
        ASSERT_TRUE(directory) << reason_of(directory);
        made = directory->path();
        EXPECT_TRUE(made.is_absolute()) << made;
        EXPECT_TRUE(fs::equivalent(made.parent_path(), dir / "place")) << made;
    }
    EXPECT_FALSE(fs::exists(made)) << made;
    auto missing = TemporaryDirectory::make_in(dir / "missing", "fsf_named_test");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(reason_of(missing).starts_with("no directory could be made in "))
        << reason_of(missing);
    fs::current_path(before);
}

}  // namespace
}  // namespace fsf::platform
