// What the platform tests share: a fresh directory of their own, its files'
// bytes and names, and a step of a test run as a user other than root.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "other_user.h"
#include "scratch_names.h"

namespace fsf::platform::test {

namespace fs = std::filesystem;

// A directory under the temporary directory, empty at the start and removed
// at the end, named after the running test.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                fsf::test::of_this_process(std::string("fsf_platform_") + info->test_suite_name() +
                                           "_" + info->name());
        clear();
        fs::create_directories(path_);
    }
    ~ScratchDirectory() { clear(); }
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& name) const { return path_ / name; }

    // Every name in it, sorted.
    std::vector<std::string> names() const { return names_in(path_); }
    static std::vector<std::string> names_in(const fs::path& dir) {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir)) {
            out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    void clear() {
        std::error_code ec;
        // Whatever a test took away is given back, so that all of it goes.
        if (fs::exists(path_, ec)) {
            for (auto it = fs::recursive_directory_iterator(path_, ec);
                 it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (it->is_directory(ec) && !it->is_symlink(ec)) {
                    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
                }
            }
            fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(path_, ec);
    }
    fs::path path_;
};

inline void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#if !defined(_WIN32)
using fsf::test::as_other_user;
using fsf::test::kNobody;
#endif

}  // namespace fsf::platform::test
