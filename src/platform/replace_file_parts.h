// The system operations a file replacement needs; only replace_file.cpp uses
// them. The order of the steps (make a temporary, write it, flush it, move it
// into the target's place, or fall back to writing in place) is the same on
// every system and is written once in replace_file.cpp; each system's calls
// for the individual steps are in posix/ and win32/replace_file.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "error_text.h"
#include "outcome.h"
#include "owned_handle.h"
#include "replace_file.h"

namespace fsf::platform::replacing {

// A failed step together with the system's error code, which the caller needs
// in order to tell "name already taken" and "permission refused" apart from
// other failures. `error` is 0 when the reason comes from the program itself.
struct SystemFailure {
    std::string reason;
    SystemError error = 0;
};
// A step that returns nothing on success, or the failure with its code.
using Step = Outcome<void, SystemFailure>;

inline SystemFailure failure_of(SystemError code) { return {file_error_text(code), code}; }
inline SystemFailure last_failure() { return failure_of(last_system_error()); }
// A failure reported with the C library's message for `error`.
inline SystemFailure errno_failure(int error) { return {errno_text(error), 0}; }

// Where the bytes will go, worked out before any are written.
struct Place {
    std::filesystem::path target;  // the file being replaced
    bool stream = false;           // a device or pipe, written to directly
    bool exists = false;           // a regular file is there now
    // What the new file inherits from the existing one: its permission bits
    // on POSIX, its attributes on Windows.
    std::uint32_t kept = 0;
};

// Where the bytes for `file` go, or why they cannot be written there.
Outcome<Place, SystemFailure> find_place(const std::filesystem::path& file, Streams streams);

// Opens a device or pipe for writing without waiting for a reader.
Outcome<OwnedHandle, SystemFailure> open_stream(const std::filesystem::path& file);

// Creates a new file at `name` only if nothing has that name (never following
// a link); returns an empty handle if the name is taken.
Outcome<OwnedHandle, SystemFailure> create_new(const std::filesystem::path& name);

// Passes on what the replaced file keeps: on POSIX its permissions, applied
// to the temporary just after it is made; on Windows its attributes, applied
// once the temporary is closed.
Step keep_on_open(NativeHandle file, const Place& place);
void keep_on_close(const std::filesystem::path& temporary, std::uint32_t kept);

// Writes every byte; `stream` is true when the file is a device or pipe.
Step write_all(NativeHandle file, std::string_view bytes, bool stream);

// Makes sure what was written has reached the disk.
Step flush(NativeHandle file);

// Moves the temporary into the target's place, replacing the file there.
Step move_into_place(const std::filesystem::path& temporary, const std::filesystem::path& target);

// Renames the temporary to `name`, which must not exist; an existing file
// there is never overwritten.
Step move_to_free_name(const std::filesystem::path& temporary, const std::filesystem::path& name);

// Whether `error` is move_to_free_name's failure for a name already taken.
bool name_taken(SystemError error);

void remove_file(const std::filesystem::path& file);

// Whether an existing regular file may be written, as opening it for writing
// would report; for a read-only file, the reason why not.
Outcome<> may_be_written(const Place& place);

// Whether `error` means permission was refused: the directory accepts no new
// files, or the file there may not be replaced.
bool for_want_of_permission(SystemError error);

// Writes the file where it is: emptied, then written, as a program writing
// its file directly would do. Only for a regular file.
Outcome<> write_in_place(const std::filesystem::path& target, std::string_view contents);

}  // namespace fsf::platform::replacing
