// A private directory for temporary files, created inside the system's
// temporary directory and removed with all its contents at the end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "outcome.h"

namespace fsf::platform {

// The system's directory for temporary files, always as an absolute path:
// TMPDIR when it is an absolute path to an existing directory, otherwise
// /tmp; on Windows the directory GetTempPathW returns, made absolute. A
// relative or missing TMPDIR never leads to the current directory, which the
// library may change. Fails with the reason if there is none.
Outcome<std::filesystem::path> system_temporary_directory();

// The fastest place for throwaway scratch files: the TMPDIR directory, if
// system_temporary_directory() would accept it; otherwise a memory file
// system available to every user (Linux's /dev/shm, if it is one), so the
// files never wait for a disk's journal; otherwise
// system_temporary_directory(). On Windows always the latter.
Outcome<std::filesystem::path> scratch_temporary_directory();

// Which of the two directories a TemporaryDirectory is created in.
enum class TemporaryPlace { system, scratch };

class TemporaryDirectory {
  public:
    // Creates a new directory `prefix`-NUMBER, with NUMBER random, inside
    // system_temporary_directory() (or scratch_temporary_directory(), falling
    // back to the former if that fails). Fails with the reason if no
    // directory can be made.
    static Outcome<TemporaryDirectory> make(std::string_view prefix,
                                            TemporaryPlace place = TemporaryPlace::system);
    // The same, inside `base` (made absolute) and nowhere else.
    static Outcome<TemporaryDirectory> make_in(const std::filesystem::path& base,
                                               std::string_view prefix);
    TemporaryDirectory(TemporaryDirectory&& other) noexcept : path_(std::move(other.path_)) {
        other.path_.clear();
    }
    TemporaryDirectory& operator=(TemporaryDirectory&& other) noexcept;
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    // Removes the directory with everything in it.
    ~TemporaryDirectory();

    // Always absolute.
    const std::filesystem::path& path() const { return path_; }

  private:
    explicit TemporaryDirectory(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace fsf::platform
