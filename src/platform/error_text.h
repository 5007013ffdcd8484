// The system's own words for an error, in the program's 8-bit set, for the
// messages that tell a user why a file or library could not be used.
#pragma once

#include <string>
#include <string_view>

namespace fsf::platform {

#if defined(_WIN32)
using SystemError = unsigned long;  // DWORD, as GetLastError gives it
#else
using SystemError = int;  // an errno value
#endif

// The reason given where something other than an ordinary file (a pipe, a
// device) stands in the place of a file that the program writes or loads.
inline constexpr const char* kNotARegularFile = "it is not a regular file";

// The C library's text for an errno value ("Permission denied").
std::string errno_text(int error);

// The code of the calling thread's latest failed system call: errno on
// POSIX, GetLastError on Windows.
SystemError last_system_error();

// The system's sentence for `code`. On POSIX the errno text. On Windows the
// system's message in code page 1252, its line ends turned to blanks and the
// blanks at its end dropped; where the sentence keeps a place for a file's
// name ("%1 is not a valid Win32 application.") `file` stands there when one
// is given; "system error N" when the system has no text for the code.
std::string system_error_text(SystemError code, std::string_view file = {});

// The errno value that a code of a failed file operation stands for (the
// code itself on POSIX); 0 where there is none.
int errno_value(SystemError code);

// The words for a failed file operation, alike on every system: the C
// library's text for the errno value that `code` stands for ("Permission
// denied", "No such file or directory"); on Windows the system's sentence
// for a code that has none.
std::string file_error_text(SystemError code);

}  // namespace fsf::platform
