// Writes a file completely or not at all. The new contents go to a temporary
// file beside the target and replace it only once every byte is written, so
// an interrupted write (a full disk, a stop, a crash) leaves the earlier file
// untouched. Last_input.txt and the batch's results are written only through
// this.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "outcome.h"

namespace fsf::platform {

// What happens for each kind of target:
//  - a regular file, or no file yet: replaced through a temporary beside it
//    (the new file keeps the old one's permissions);
//  - a symbolic link: followed to its final target, which is replaced; the
//    link itself stays;
//  - a character device or a FIFO (on Windows a device such as NUL or CON,
//    or a pipe, including \\.\ names): written to as a stream, never
//    replaced. This needs `Streams::allowed`; otherwise it is refused as not
//    a regular file. Opening never blocks: a FIFO that no program reads is
//    refused at once ("no program reads from it"). Once open, a write waits
//    for a slow reader, and a write whose reader has gone fails ("Broken
//    pipe") instead of the program being killed by the accompanying signal;
//  - a directory: refused at open with the system's message ("Is a
//    directory"); anything else (a socket, a block device) is refused as not
//    a regular file.
// The temporary's name is the target's with ".<process>.<n>.tmp" appended.
enum class Streams { refused, allowed };

class FileReplacement {
  public:
    // A failure's reason is the system's own message ("Permission denied",
    // "Is a directory", "it is not a regular file").
    static Outcome<FileReplacement> open(const std::filesystem::path& target,
                                         Streams streams = Streams::refused);
    FileReplacement(FileReplacement&&) noexcept;
    FileReplacement& operator=(FileReplacement&&) noexcept;
    // If neither committed nor kept, the temporary is removed and the target
    // stays as it was.
    ~FileReplacement();

    // True when the bytes go straight into a device or FIFO.
    bool streaming() const;
    // The file being replaced (a link's final target, not the link).
    const std::filesystem::path& target() const;

    // After one failure, every later call fails with the first reason.
    Outcome<> write(std::string_view bytes);
    // Flushes the file to disk and moves it into the target's place.
    Outcome<> commit();
    // Leaves the target untouched and keeps what was written under the first
    // of name(1), name(2), ... name(tries) that is free at that moment, so two
    // processes keeping files beside the same target at the same time each
    // get their own name. Also works after a commit() whose final move into
    // place failed; then every byte is kept. Returns the name used, or the
    // reason for failing; for a stream there is nothing to keep and the name
    // is empty.
    Outcome<std::filesystem::path> keep_as_free_name(
        const std::function<std::filesystem::path(int)>& name, int tries);

    struct State;

  private:
    explicit FileReplacement(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Writes a small file such as Last_input.txt in one go. It behaves like a
// program that writes its file directly, except that the file is never left
// half written. A device or FIFO is refused as not a regular file, and so is
// a read-only file, even though its directory would allow replacing it. If
// permissions forbid making a temporary beside the file or moving it into
// place (a directory that accepts no new files, a sticky directory holding
// another user's file) but the file itself is writable, the file is written
// in place instead (emptied, then written).
Outcome<> replace_file(const std::filesystem::path& target, std::string_view contents);

// Writes a throwaway file in the program's own directory (a batch worker's
// Last_input.txt) with as few system calls as possible. Nothing is flushed
// and the write is not atomic, since the whole directory is removed at the
// end anyway. The file is also never renamed over or truncated before
// writing, because some file systems react to that by flushing it to disk at
// once; instead, on POSIX the old file is removed and a new one written, and
// on Windows it is overwritten and cut to its new length. Fails with the
// reason when the file cannot be written.
Outcome<> write_scratch_file(const std::filesystem::path& file, std::string_view contents);

}  // namespace fsf::platform
