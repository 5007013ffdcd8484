// Both platforms: only where the system's temporary directory is differs
// (posix/ and win32/temporary_directory_base.cpp).
#include "temporary_directory.h"

#include <random>
#include <system_error>

namespace fsf::platform {

namespace fs = std::filesystem;

std::variant<TemporaryDirectory, std::string> TemporaryDirectory::make(std::string_view prefix,
                                                                      TemporaryPlace place) {
    auto base = place == TemporaryPlace::scratch ? scratch_temporary_directory()
                                                 : system_temporary_directory();
    if (auto* reason = std::get_if<std::string>(&base)) return *reason;
    std::random_device random;
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p =
            std::get<fs::path>(base) / (std::string(prefix) + "-" + std::to_string(random()));
        if (fs::create_directory(p, ec) && !ec) return TemporaryDirectory(std::move(p));
        if (ec) break;  // not a name taken: a directory that takes none
    }
    return "no directory could be made in " + std::get<fs::path>(base).string() +
           (ec ? ": " + ec.message() : std::string());
}

TemporaryDirectory& TemporaryDirectory::operator=(TemporaryDirectory&& other) noexcept {
    if (this != &other) {
        TemporaryDirectory old(std::move(*this));
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

}  // namespace fsf::platform
