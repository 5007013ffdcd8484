// The forms' menus on Windows: a menu bar of the system's own built from the
// menus' table, the shortcuts read from the keyboard, and the system's file
// dialogs, clipboard and titled message box that the menus' actions use.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "front_end.h"
#include "menus.h"

namespace fsf::forms {

// The text of an item as the menu shows it: its caption with its mnemonic
// mark, an ellipsis after an item that opens a dialog, and its shortcut
// after a Tab, where the system puts it in the menu's right column.
std::wstring menu_text(const MenuItem& item);

// The identifier of a command's menu item, which the form gets with
// WM_COMMAND when the user chooses the item. The identifiers stand far from
// the ones the system's dialog keyboard sends a window on its own (IDOK for
// Enter, IDCANCEL for Escape, the other answers of its dialogs up to
// IDCONTINUE, IDTIMEOUT) and from the controls' own, so that no key is ever
// taken for a menu command.
UINT menu_item_id(MenuCommand command);
// The command of an identifier from menu_item_id, or false where none has it.
bool command_of_menu_item(UINT id, MenuCommand& command);

// The menu bar of the form, or null for a form without menus. Each item's
// identifier is menu_item_id of its command; the window that takes the menu
// owns it from then on.
HMENU make_form_menu(FormId id);

// The command whose shortcut `msg` is on the form (a key with Ctrl held,
// neither Alt nor Shift): false where it is none, and for Ctrl+C where the
// box that has the focus has a selection, which the box copies.
bool menu_shortcut(FormId id, const MSG& msg, MenuCommand& command);

// The kinds of file in the shape of the file dialogs: "Cases (*.txt)\0*.txt\0...\0".
std::wstring filter_text(const std::vector<FileFilter>& filters);

std::optional<std::filesystem::path> open_file_dialog(HWND owner, const FileDialog& dialog);
std::optional<std::filesystem::path> save_file_dialog(HWND owner, const FileDialog& dialog);

// Puts the text on the clipboard as the system's wide text, lines ended by
// CR LF; false where the clipboard could not be had.
bool put_on_clipboard(HWND owner, std::string_view text);

}  // namespace fsf::forms
