// What a file replacement asks of the system, for replace_file.cpp alone:
// the order of the steps (a temporary made, written, flushed, put in the
// target's place; the fallback of writing in place) is the same on every
// system and stands once there; each system's calls for the steps stand in
// posix/ and win32/replace_file.cpp.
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

// A failed step with the system's code behind it, which the steps' order
// needs to tell a name already taken or a permission refused from the rest:
// `error` is 0 where the reason is the program's own.
struct SystemFailure {
    std::string reason;
    SystemError error = 0;
};
// A step that makes nothing, or the failure with its code.
using Step = Outcome<void, SystemFailure>;

inline SystemFailure failure_of(SystemError code) { return {file_error_text(code), code}; }
inline SystemFailure last_failure() { return failure_of(last_system_error()); }
// A reason that the program gives in the C library's words.
inline SystemFailure errno_failure(int error) { return {errno_text(error), 0}; }

// What takes the bytes, found before any is written.
struct Place {
    std::filesystem::path target;  // the file whose place is taken
    bool stream = false;           // a device or pipe, written into
    bool exists = false;           // an ordinary file stands there now
    // What the file there keeps for the one that takes its place: its
    // permission bits on POSIX, its attributes on Windows.
    std::uint32_t kept = 0;
};

// Where the bytes for `file` go, or why they may not.
Outcome<Place, SystemFailure> find_place(const std::filesystem::path& file, Streams streams);

// A device or pipe opened to be written into, without waiting for a reader.
Outcome<OwnedHandle, SystemFailure> open_stream(const std::filesystem::path& file);

// A new file at `name`, made only where no file has that name (never through
// a link); an empty handle where the name is taken.
Outcome<OwnedHandle, SystemFailure> create_new(const std::filesystem::path& name);

// What the replaced file keeps, given to the temporary just made (POSIX: its
// permissions) and once it is closed (Windows: its attributes).
Step keep_on_open(NativeHandle file, const Place& place);
void keep_on_close(const std::filesystem::path& temporary, std::uint32_t kept);

// Every byte written; `stream` where the file is a device or pipe.
Step write_all(NativeHandle file, std::string_view bytes, bool stream);

// What was written kept by the disk.
Step flush(NativeHandle file);

// The temporary in the target's place, replacing the file there.
Step move_into_place(const std::filesystem::path& temporary, const std::filesystem::path& target);

// The temporary under `name`, which must not exist: a file there stays.
Step move_to_free_name(const std::filesystem::path& temporary, const std::filesystem::path& name);

// The failure of move_to_free_name when a file stands at the name already.
bool name_taken(SystemError error);

void remove_file(const std::filesystem::path& file);

// Whether an ordinary file at the place may be written, as opening it for
// writing would tell; why not for a read-only file.
Outcome<> may_be_written(const Place& place);

// A permission refused: the directory takes no new file, or a file there
// may not be replaced.
bool for_want_of_permission(SystemError error);

// The file written where it stands: emptied, then written, as a program
// that writes its file directly does. Only for an ordinary file.
Outcome<> write_in_place(const std::filesystem::path& target, std::string_view contents);

}  // namespace fsf::platform::replacing
