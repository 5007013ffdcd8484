#include "standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <initializer_list>

namespace fsf::platform {

void open_closed_standard_streams() {
    struct Stream {
        std::FILE* file;
        int number;  // the C runtime's descriptor number
        DWORD id;
        int access;
        const char* mode;
    };
    for (const Stream& s : {Stream{stdin, 0, STD_INPUT_HANDLE, _O_RDONLY, "r"},
                            Stream{stdout, 1, STD_OUTPUT_HANDLE, _O_WRONLY, "w"},
                            Stream{stderr, 2, STD_ERROR_HANDLE, _O_WRONLY, "w"}}) {
        // Ask only for the system's handle, because the C runtime may end the
        // program when asked about a descriptor that is not open.
        const HANDLE system = GetStdHandle(s.id);
        if (system != nullptr && system != INVALID_HANDLE_VALUE) continue;
        const int opened = _open("NUL", s.access | _O_BINARY);
        if (opened < 0) continue;
        if (opened != s.number) {
            _dup2(opened, s.number);
            _close(opened);
        }
        SetStdHandle(s.id, reinterpret_cast<HANDLE>(_get_osfhandle(s.number)));
        // The runtime may have given the stream no descriptor at start-up.
        if (_fileno(s.file) < 0) std::freopen("NUL", s.mode, s.file);
    }
}

void standard_output_as_bytes() { _setmode(_fileno(stdout), _O_BINARY); }

bool standard_error_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

bool standard_output_is_that_terminal() {
    return _isatty(_fileno(stdout)) != 0 && _isatty(_fileno(stderr)) != 0;
}

std::optional<unsigned> standard_output_columns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (_isatty(_fileno(stdout)) == 0 ||
        !GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        return std::nullopt;
    }
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns <= 0) return std::nullopt;
    return static_cast<unsigned>(columns);
}

}  // namespace fsf::platform
