// The baseline for the start-up benchmark under wine: a bare Win32 program
// with one window and one edit box, built the same way as fieldstrength.exe
// (32-bit, GUI subsystem, compiler runtime linked in, same manifest), which
// shows its window and then waits for the user like any program.
// bench/win32/compare.py starts both programs alternately and times each
// until its first window is mapped on the X server.
#include <windows.h>

namespace {

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = L"BareWin32Window";
    if (!RegisterClassW(&window_class)) return 1;

    HWND window = CreateWindowExW(0, L"BareWin32Window", L"Bare Win32 program", WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 400, 200, nullptr, nullptr,
                                  instance, nullptr);
    if (!window) return 1;
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 200,
                                24, window, nullptr, instance, nullptr);
    if (!edit) return 1;
    ShowWindow(window, show);
    UpdateWindow(window);
    SetFocus(edit);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
