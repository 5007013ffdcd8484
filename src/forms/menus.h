// The menus of the forms, described once for every front end: the menus and
// their items with captions, mnemonics and shortcuts, and which form has
// which item. A front end renders them as its platform's menu bar and reports
// the chosen command to the walk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "form_layouts.h"

namespace fsf::forms {

enum class MenuCommand { OpenCase, SaveCaseAs, CopyResults, SaveResultsAs, Exit, About };

// A shortcut is Ctrl with one letter, or none.
struct Shortcut {
    char ctrl_letter = 0;  // 'O', 'S', 'C'; 0: none
    // The key belongs to the box with the focus where that box has a
    // selection (Ctrl+C copies the selected text then, as everywhere else).
    bool yields_to_selection = false;
    // "Ctrl+O", as menus show it; empty where there is none.
    std::string text() const;
};

struct MenuItem {
    MenuCommand command;
    // The caption in the 8-bit set; "&" marks the mnemonic letter.
    std::string caption;
    // Items that open a dialog before they act end their caption with an
    // ellipsis, which each front end writes in its own character set (the
    // 8-bit set has none).
    bool opens_dialog = false;
    Shortcut shortcut;
};

struct Menu {
    std::string title;  // "&File"
    std::vector<MenuItem> items;
};

// The menus of a form in their order on the menu bar; none for Wait, whose
// form stands while the library works and offers nothing to do.
const std::vector<Menu>& form_menus(FormId id);

// The item of `command` on the form, or null where the form lacks it.
const MenuItem* menu_item(FormId id, MenuCommand command);

// The command whose shortcut is Ctrl with `letter` (either case) on the
// form, or null.
const MenuItem* shortcut_item(FormId id, char letter);

// The caption with its mnemonic mark taken out and its ellipsis written as
// "...": how the item is named in a message or a test.
std::string plain_caption(const MenuItem& item);

// The title of the dialog that the item opens: its caption without the
// mnemonic mark and without the ellipsis, as dialogs are titled.
std::string dialog_title(const MenuItem& item);

// A number for each command, for front ends that identify menu items by
// number (1 and up: a menu item of number 0 is no command there).
int command_number(MenuCommand command);
// The command of a number from command_number, or false where none has it.
bool command_of_number(int number, MenuCommand& command);

}  // namespace fsf::forms
