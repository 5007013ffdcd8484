#include "win32_menus.h"

#include <commdlg.h>

#include <cstring>
#include <cwchar>
#include <utility>
#include <variant>

#include "platform_text.h"
#include "shared_library.h"

namespace fsf::forms {

namespace {

// The longest file name the dialogs take back.
constexpr std::size_t kPathBuffer = 32768;

// The menu items' identifiers from here on, where resource editors start
// theirs: above every answer of the system's dialogs (IDTIMEOUT is 32000)
// and every control of a form, below the system menu's 0xF000.
constexpr UINT kFirstMenuItemId = 40000;

bool edit_has_selection(HWND w) {
    if (!w) return false;
    wchar_t name[16] = {};
    GetClassNameW(w, name, 16);
    if (_wcsicmp(name, L"Edit") != 0) return false;
    DWORD start = 0, end = 0;
    SendMessageW(w, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return start != end;
}

// The first extension of a kind of file ("txt" of "*.txt"), for a name
// typed without one.
std::wstring first_extension(const std::vector<FileFilter>& filters) {
    if (filters.empty() || filters.front().patterns.empty()) return {};
    const std::string& p = filters.front().patterns.front();
    if (p.size() < 3 || p.compare(0, 2, "*.") != 0) return {};
    return wide_from_text(p.substr(2));
}

// A global memory block until the clipboard takes it.
class GlobalBlock {
  public:
    explicit GlobalBlock(std::size_t bytes) : block_(GlobalAlloc(GMEM_MOVEABLE, bytes)) {}
    ~GlobalBlock() {
        if (block_) GlobalFree(block_);
    }
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;
    HGLOBAL get() const { return block_; }
    void given_away() { block_ = nullptr; }

  private:
    HGLOBAL block_;
};

class OpenClipboardScope {
  public:
    explicit OpenClipboardScope(HWND owner) : open_(OpenClipboard(owner) != FALSE) {}
    ~OpenClipboardScope() {
        if (open_) CloseClipboard();
    }
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
    bool open() const { return open_; }

  private:
    bool open_;
};

using FileDialogCall = BOOL(WINAPI*)(OPENFILENAMEW*);

// The system's file dialogs, from their library loaded at the first dialog
// and kept for the rest of the run: loaded with the program, that library
// and the dozen it brings (the shell's among them) would slow every start
// for dialogs that most runs never open. Null where it cannot be had.
FileDialogCall file_dialog_call(bool save) {
    static const platform::LoadedLibrary library = [] {
        auto loaded = platform::LoadedLibrary::load("comdlg32.dll");
        return loaded ? *std::move(loaded) : platform::LoadedLibrary();
    }();
    if (!library) return nullptr;
    const auto entry = library.entry(save ? "GetSaveFileNameW" : "GetOpenFileNameW");
    return entry ? reinterpret_cast<FileDialogCall>(*entry) : nullptr;
}

std::optional<std::filesystem::path> file_dialog(HWND owner, const FileDialog& dialog, bool save) {
    const FileDialogCall show = file_dialog_call(save);
    if (!show) return std::nullopt;
    const std::wstring title = wide_from_text(dialog.title);
    const std::wstring folder = dialog.folder.wstring();
    const std::wstring filters = filter_text(dialog.filters);
    const std::wstring extension = first_extension(dialog.filters);
    std::wstring file(kPathBuffer, L'\0');
    const std::wstring proposed = wide_from_text(dialog.file_name);
    file.replace(0, proposed.size(), proposed);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filters.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    // The program's own directory stays its current one whatever the user
    // browses to.
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    ofn.Flags |= save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST;
    if (!show(&ofn)) return std::nullopt;
    return std::filesystem::path(std::wstring(file.c_str()));
}

}  // namespace

std::wstring menu_text(const MenuItem& item) {
    std::wstring text = wide_from_text(item.caption);
    if (item.opens_dialog) text += L'\x2026';
    if (item.shortcut.ctrl_letter) text += L"\t" + wide_from_text(item.shortcut.text());
    return text;
}

UINT menu_item_id(MenuCommand command) {
    return kFirstMenuItemId + static_cast<UINT>(command_number(command));
}

bool command_of_menu_item(UINT id, MenuCommand& command) {
    if (id <= kFirstMenuItemId) return false;
    return command_of_number(static_cast<int>(id - kFirstMenuItemId), command);
}

HMENU make_form_menu(FormId id) {
    const std::vector<Menu>& menus = form_menus(id);
    if (menus.empty()) return nullptr;
    HMENU bar = CreateMenu();
    for (const Menu& m : menus) {
        HMENU popup = CreatePopupMenu();
        for (const MenuItem& item : m.items) {
            AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(menu_item_id(item.command)),
                        menu_text(item).c_str());
        }
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
                    wide_from_text(m.title).c_str());
    }
    return bar;
}

bool menu_shortcut(FormId id, const MSG& msg, MenuCommand& command) {
    if (msg.message != WM_KEYDOWN) return false;
    if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0 || GetKeyState(VK_SHIFT) < 0) {
        return false;
    }
    if (msg.wParam < 'A' || msg.wParam > 'Z') return false;
    const MenuItem* item = shortcut_item(id, static_cast<char>(msg.wParam));
    if (!item) return false;
    if (item->shortcut.yields_to_selection && edit_has_selection(GetFocus())) return false;
    command = item->command;
    return true;
}

std::wstring filter_text(const std::vector<FileFilter>& filters) {
    std::wstring out;
    for (const FileFilter& f : filters) {
        std::wstring patterns;
        for (const std::string& p : f.patterns) {
            if (!patterns.empty()) patterns += L';';
            patterns += wide_from_text(p);
        }
        out += wide_from_text(f.name) + L" (" + patterns + L")";
        out += L'\0';
        out += patterns;
        out += L'\0';
    }
    out += L'\0';
    return out;
}

std::optional<std::filesystem::path> open_file_dialog(HWND owner, const FileDialog& dialog) {
    return file_dialog(owner, dialog, false);
}

std::optional<std::filesystem::path> save_file_dialog(HWND owner, const FileDialog& dialog) {
    return file_dialog(owner, dialog, true);
}

bool put_on_clipboard(HWND owner, std::string_view text) {
    std::wstring wide;
    for (wchar_t c : wide_from_text(text)) {
        if (c == L'\n') wide += L'\r';
        wide += c;
    }
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    GlobalBlock block(bytes);
    if (!block.get()) return false;
    void* at = GlobalLock(block.get());
    if (!at) return false;
    std::memcpy(at, wide.c_str(), bytes);
    GlobalUnlock(block.get());
    OpenClipboardScope clipboard(owner);
    if (!clipboard.open() || !EmptyClipboard()) return false;
    if (!SetClipboardData(CF_UNICODETEXT, block.get())) return false;
    // The clipboard owns the block now.
    block.given_away();
    return true;
}

}  // namespace fsf::forms
