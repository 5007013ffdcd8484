// Every file the program reads must be a regular file: a FIFO with its name
// would block the program until a writer came, and a device would supply
// something else entirely. This header tells what is at a path, and opens a
// file for reading only if it is a regular file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "outcome.h"
#include "owned_handle.h"

namespace fsf::platform {

// What is at a path, following links as an open would. `missing` also covers
// places the program may not look (a directory it may not search). `other`
// is a FIFO, a device (NUL, CON and \\.\ names on Windows) or a socket.
enum class FileKind { missing, regular, directory, other };
FileKind file_kind(const std::filesystem::path& file);

// Why a file could not be opened or read. Callers need to tell a missing file
// apart from one that is not a regular file or may not be read.
struct NotOpened {
    enum class Why {
        missing,     // no such file, or a directory on the path is missing
        not_a_file,  // a directory, FIFO or device is there
        unreadable,  // a regular file that may not be read, and the like
    };
    Why why = Why::unreadable;
    std::string reason;  // the system's message ("Permission denied")
};

// Opens a regular file for reading and refuses anything else at once. On
// POSIX it is opened without blocking and then checked, so a FIFO cannot hold
// up the open. On Windows it is opened by its UTF-16 name, and a device is
// refused by its name before opening and by its type afterwards.
Outcome<OwnedHandle, NotOpened> open_for_reading(const std::filesystem::path& file);

// Reads up to `size` bytes into `into` and returns how many were read (0 at
// the end of the file), or the system's message for the failure.
Outcome<std::size_t> read_some(const OwnedHandle& file, char* into, std::size_t size);

}  // namespace fsf::platform
