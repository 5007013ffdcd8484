#include "error_text.h"

#include <cerrno>
#include <cstring>

namespace fsf::platform {

std::string errno_text(int error) { return std::strerror(error); }

SystemError last_system_error() { return errno; }

// The C library's messages have no place for a file name, so `file` is unused.
std::string system_error_text(SystemError code, std::string_view) { return errno_text(code); }

int errno_value(SystemError code) { return code; }

std::string file_error_text(SystemError code) { return errno_text(code); }

}  // namespace fsf::platform
