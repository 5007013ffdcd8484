// A file that the program reads must be an ordinary one: a FIFO of its name
// would hold the program until a writer came, a device would hand it
// something else. What stands at a path, and a file opened for reading only
// where it is an ordinary file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "outcome.h"
#include "owned_handle.h"

namespace fsf::platform {

// What stands at a path, through links as an open would see it. `missing`
// also where the program may not look (a directory it may not search).
// `other`: a FIFO, a device (NUL, CON and \\.\ names on Windows), a socket.
enum class FileKind { missing, regular, directory, other };
FileKind file_kind(const std::filesystem::path& file);

// Why a file could not be opened for reading, or read on: callers tell a
// missing file from one that is no file or may not be read.
struct NotOpened {
    enum class Why {
        missing,     // no such file, or no such directory on its way
        not_a_file,  // a directory, FIFO or device stands there
        unreadable,  // an ordinary file that may not be read, and the like
    };
    Why why = Why::unreadable;
    std::string reason;  // the system's words ("Permission denied")
};

// Opens an ordinary file for reading, refusing anything else at once: on
// POSIX opened without waiting and then looked at, so that a FIFO cannot
// hold the open; on Windows by its UTF-16 name, a device refused by its name
// before it is opened and by its type after.
Outcome<OwnedHandle, NotOpened> open_for_reading(const std::filesystem::path& file);

// Reads up to `size` bytes into `into`: how many, 0 at the end of the file;
// else the system's words for the failure.
Outcome<std::size_t> read_some(const OwnedHandle& file, char* into, std::size_t size);

}  // namespace fsf::platform
