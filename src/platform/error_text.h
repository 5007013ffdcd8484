// The system's own error messages, in the program's 8-bit set, for telling
// the user why a file or library could not be used.
#pragma once

#include <string>
#include <string_view>

namespace fsf::platform {

#if defined(_WIN32)
using SystemError = unsigned long;  // DWORD, as GetLastError gives it
#else
using SystemError = int;  // an errno value
#endif

// The reason given when something other than a regular file (a pipe, a
// device) is found where the program writes or loads a file.
inline constexpr const char* kNotARegularFile = "it is not a regular file";

// The C library's message for an errno value ("Permission denied").
std::string errno_text(int error);

// The error code of the calling thread's most recent failed system call:
// errno on POSIX, GetLastError on Windows.
SystemError last_system_error();

// The system's message for `code`. On POSIX, the errno text. On Windows, the
// system's message in code page 1252 with line breaks turned into spaces and
// trailing spaces removed; if the message has a placeholder for a file name
// ("%1 is not a valid Win32 application.") and `file` is given, `file` is
// filled in. "system error N" when the system has no message for the code.
std::string system_error_text(SystemError code, std::string_view file = {});

// The errno value equivalent to a failed file operation's code (the code
// itself on POSIX); 0 if there is none.
int errno_value(SystemError code);

// The message for a failed file operation, worded the same on every system:
// the C library's text for the errno value equivalent to `code` ("Permission
// denied", "No such file or directory"). On Windows, a code without an errno
// equivalent gets the system's message.
std::string file_error_text(SystemError code);

}  // namespace fsf::platform
