// A directory of the program's own for temporary files, made below the
// system's temporary directory and removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "outcome.h"

namespace fsf::platform {

// The system's directory for temporary files, always absolute: TMPDIR when
// it names an existing directory by an absolute path, else /tmp; on Windows
// the directory GetTempPathW names, made absolute. A relative or missing
// TMPDIR never makes it the current directory, which a library may change.
// The reason when there is none.
Outcome<std::filesystem::path> system_temporary_directory();

// Where scratch files that nobody keeps are quickest: the directory that
// TMPDIR names, where it names one as system_temporary_directory() takes it;
// else a file system in memory that the system gives every user (Linux's
// /dev/shm, where it is one), so that the files never wait for a disk's
// journal; else system_temporary_directory(). On Windows the latter.
Outcome<std::filesystem::path> scratch_temporary_directory();

// Below which of the two a TemporaryDirectory is made.
enum class TemporaryPlace { system, scratch };

class TemporaryDirectory {
  public:
    // A new directory `prefix`-NUMBER below system_temporary_directory() (or
    // scratch_temporary_directory(), and the former where that takes none),
    // NUMBER random; the reason when none can be made.
    static Outcome<TemporaryDirectory> make(std::string_view prefix,
                                            TemporaryPlace place = TemporaryPlace::system);
    // The same below `base`, made absolute, and nowhere else.
    static Outcome<TemporaryDirectory> make_in(const std::filesystem::path& base,
                                               std::string_view prefix);
    TemporaryDirectory(TemporaryDirectory&& other) noexcept : path_(std::move(other.path_)) {
        other.path_.clear();
    }
    TemporaryDirectory& operator=(TemporaryDirectory&& other) noexcept;
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    // Removed with everything in it.
    ~TemporaryDirectory();

    // Absolute.
    const std::filesystem::path& path() const { return path_; }

  private:
    explicit TemporaryDirectory(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace fsf::platform
