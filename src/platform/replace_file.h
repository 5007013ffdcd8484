// A file written whole or not at all: the new contents go to a temporary
// beside the file and take its place only when every byte is out, so that a
// write cut short (a full disk, a stop, a crash) leaves the earlier file as
// it was. The one writer of Last_input.txt and of the batch's results.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "outcome.h"

namespace fsf::platform {

// How the place of the file is taken.
//  - an ordinary file, or no file yet: replaced through a temporary beside it
//    (the replaced file keeps its permissions);
//  - a symbolic link: followed to its end, and its target replaced, the link
//    staying;
//  - a character device or a FIFO (on Windows a device such as NUL or CON,
//    or a pipe, \\.\ names among them): written into as a stream, never
//    replaced (only for a writer opened with `Streams::allowed`, else refused
//    as no regular file). The open never waits: a FIFO that no program reads
//    is refused at once ("no program reads from it"); once open, a write
//    waits for a slow reader, and one whose reader has gone fails ("Broken
//    pipe") rather than end the program by the signal that comes with it;
//  - a directory: refused at open with the system's text for one ("Is a
//    directory"); anything else (a socket, a block device): refused as no
//    regular file.
// The temporary's name is the target's with ".<process>.<n>.tmp" added.
enum class Streams { refused, allowed };

class FileReplacement {
  public:
    // The reason of a failure is the system's own text ("Permission
    // denied", "Is a directory", "it is not a regular file").
    static Outcome<FileReplacement> open(const std::filesystem::path& target,
                                         Streams streams = Streams::refused);
    FileReplacement(FileReplacement&&) noexcept;
    FileReplacement& operator=(FileReplacement&&) noexcept;
    // A replacement neither committed nor kept is removed: the target stays.
    ~FileReplacement();

    // True when the bytes go straight into a device or FIFO.
    bool streaming() const;
    // The file whose place is taken (a link's end, not the link).
    const std::filesystem::path& target() const;

    // After a failure every later call fails with the first reason.
    Outcome<> write(std::string_view bytes);
    // Flushed to the disk and put in the target's place.
    Outcome<> commit();
    // The target left as it was; what was written stays under the first of
    // name(1), name(2), ... name(tries) that is free at the moment it is
    // taken, so that two processes keeping their files beside one target
    // at once each get a name of their own. Also after a commit() whose
    // last step, putting the file in the target's place, failed: every
    // byte is kept then. The name, or the reason; for a stream there is
    // nothing to keep and the name is empty.
    Outcome<std::filesystem::path> keep_as_free_name(
        const std::function<std::filesystem::path(int)>& name, int tries);

    struct State;

  private:
    explicit FileReplacement(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The whole contents at once, for a small file such as Last_input.txt, taken
// as a program that writes its file directly would take them, only never
// cut short: a device or FIFO is refused as no regular file, and so is a
// file that may not be written (read-only), although its directory would
// let it be replaced. Where no temporary may be made beside the file or put
// in its place for want of permission (a directory that takes no new file,
// a sticky directory holding another user's file) but the file itself may
// be written, the file is written in place instead (emptied, then written).
Outcome<> replace_file(const std::filesystem::path& target, std::string_view contents);

// A scratch file that nobody keeps, in a directory of the program's own (a
// batch worker's Last_input.txt), written with the fewest calls of the
// system: nothing is flushed and nothing kept whole, which the directory's
// removal at the end makes moot; and the file is never replaced or emptied
// before the writing, which some file systems answer by writing it out to
// the disk at once (on POSIX the file there is removed and a new one
// written; on Windows it is written over and cut to its new length). The
// reason when it cannot be written.
Outcome<> write_scratch_file(const std::filesystem::path& file, std::string_view contents);

}  // namespace fsf::platform
