// Shared by both platforms; only the location of the system's temporary
// directory differs (posix/ and win32/temporary_directory_base.cpp).
#include "temporary_directory.h"

#include <random>
#include <system_error>

namespace fsf::platform {

namespace fs = std::filesystem;

namespace {

Outcome<fs::path> made_below(const fs::path& base, std::string_view prefix) {
    std::random_device random;
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = base / (std::string(prefix) + "-" + std::to_string(random()));
        if (fs::create_directory(p, ec) && !ec) return p;
        if (ec) break;  // a real error, not a name clash: retrying will not help
    }
    return Failure{"no directory could be made in " + base.string() +
                   (ec ? ": " + ec.message() : std::string())};
}

}  // namespace

Outcome<TemporaryDirectory> TemporaryDirectory::make(std::string_view prefix,
                                                     TemporaryPlace place) {
    auto system = system_temporary_directory();
    auto base = place == TemporaryPlace::scratch ? scratch_temporary_directory() : system;
    if (!base) return base.failure();
    auto made = made_below(*base, prefix);
    // If the scratch place cannot take a directory (a full memory file
    // system), fall back to the system's temporary directory.
    if (!made && system && *system != *base) made = made_below(*system, prefix);
    if (!made) return made.failure();
    return TemporaryDirectory(*std::move(made));
}

Outcome<TemporaryDirectory> TemporaryDirectory::make_in(const fs::path& base,
                                                        std::string_view prefix) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(base, ec);
    if (ec) return Failure{"no directory could be made in " + base.string() + ": " + ec.message()};
    auto made = made_below(absolute, prefix);
    if (!made) return made.failure();
    return TemporaryDirectory(*std::move(made));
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
