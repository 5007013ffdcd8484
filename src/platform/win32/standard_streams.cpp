#include "standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace fsf::platform {

void open_closed_standard_streams() {
    struct Stream {
        std::FILE* file;
        DWORD id;
        const char* mode;
    };
    for (const Stream& s :
         {Stream{stdin, STD_INPUT_HANDLE, "r"}, Stream{stdout, STD_OUTPUT_HANDLE, "w"},
          Stream{stderr, STD_ERROR_HANDLE, "w"}}) {
        // Without a handle at the start the C runtime gives the stream no
        // descriptor at all.
        if (_fileno(s.file) < 0) std::freopen("NUL", s.mode, s.file);
        const HANDLE system = GetStdHandle(s.id);
        if (system == nullptr || system == INVALID_HANDLE_VALUE) {
            const intptr_t handle = _get_osfhandle(_fileno(s.file));
            if (handle != -1) SetStdHandle(s.id, reinterpret_cast<HANDLE>(handle));
        }
    }
}

void standard_output_as_bytes() { _setmode(_fileno(stdout), _O_BINARY); }

bool standard_error_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

bool standard_output_is_that_terminal() {
    return _isatty(_fileno(stdout)) != 0 && _isatty(_fileno(stderr)) != 0;
}

}  // namespace fsf::platform
