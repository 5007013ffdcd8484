// A directory for one test to work in. The suites of several build
// directories (and of other work trees) run at once on one machine, so every
// directory gets a name no other test can have, and goes with its contents
// when the object ends, also after a failed test. It names no test framework,
// so that the GoogleTest and the Qt tests share it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fsf::test {

class ScratchDirectory {
  public:
    // `label` only helps a reader of the temporary directory to tell whose
    // directory it is. The name stays short: some tests send the path in a
    // field of 63 characters.
    explicit ScratchDirectory(std::string_view label = "scratch") {
        namespace fs = std::filesystem;
        // A test that cannot have its directory stops: going on would write
        // into whatever directory is current.
        const fs::path parent = fs::temp_directory_path();
        std::error_code ec;
        std::random_device random;
        const std::string stem = "fsf_" + std::string(label) + "_";
        // create_directory says whether it made the directory or found one
        // there already: only a directory made here is taken.
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path candidate = parent / (stem + std::to_string(random()));
            if (fs::create_directory(candidate, ec)) path_ = candidate;
        }
        if (path_.empty()) {
            throw std::runtime_error("no scratch directory under " + parent.string() + ": " +
                                     ec.message());
        }
    }
    ~ScratchDirectory() { remove(); }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

    // Every name in it, sorted.
    std::vector<std::string> names() const { return names_in(path_); }
    static std::vector<std::string> names_in(const std::filesystem::path& dir) {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    void remove() {
        namespace fs = std::filesystem;
        if (path_.empty()) return;
        std::error_code ec;
        // A test may have taken the right to list or write a directory away
        // from its owner; it is given back first, or the removal stops there.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(path_, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
            }
        }
        fs::remove_all(path_, ec);
    }

    std::filesystem::path path_;
};

}  // namespace fsf::test
