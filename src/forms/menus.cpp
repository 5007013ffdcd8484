/*
 * Builds each form's menus once and answers lookups in them by command, by Ctrl letter and by
 * number. The small item functions give an item the same caption and shortcut on whichever forms
 * carry it, and make_menus picks the items for a form. The lookups return pointers into the static
 * tables of form_menus, so these stay valid between calls and must not be freed. Captions keep
 * their mnemonic mark in the tables, and the two caption functions strip it on copies.
 */
#include "menus.h"

#include <cctype>

namespace fsf::forms {

namespace {

constexpr MenuCommand kCommands[] = {MenuCommand::OpenCase,    MenuCommand::SaveCaseAs,
                                     MenuCommand::CopyResults, MenuCommand::SaveResultsAs,
                                     MenuCommand::Exit,        MenuCommand::About};

MenuItem open_case() { return {MenuCommand::OpenCase, "&Open case", true, {'O', false}}; }
MenuItem save_case_as() { return {MenuCommand::SaveCaseAs, "&Save case as", true, {'S', false}}; }
MenuItem copy_results() { return {MenuCommand::CopyResults, "&Copy results", false, {'C', true}}; }
MenuItem save_results_as() { return {MenuCommand::SaveResultsAs, "Save &results as", true, {}}; }
MenuItem exit_item() { return {MenuCommand::Exit, "E&xit", false, {}}; }
Menu help_menu() { return {"&Help", {{MenuCommand::About, "&About", false, {}}}}; }

std::vector<Menu> make_menus(FormId id) {
    std::vector<MenuItem> file;
    switch (id) {
        case FormId::Wait:
            return {};
        case FormId::In_1:
            // A case opened is recalled as the previous input is: from the
            // mode form, on to the transmitter form.
            file = {open_case(), exit_item()};
            break;
        case FormId::In_2:
        case FormId::In_3:
        case FormId::In_4:
            file = {save_case_as(), exit_item()};
            break;
        case FormId::Output_P:
        case FormId::Output_L:
            file = {save_case_as(), copy_results(), save_results_as(), exit_item()};
            break;
    }
    return {Menu{"&File", std::move(file)}, help_menu()};
}

}  // namespace

std::string Shortcut::text() const {
    if (!ctrl_letter) return {};
    return std::string("Ctrl+") + ctrl_letter;
}

const std::vector<Menu>& form_menus(FormId id) {
    // The array is indexed by the numeric value of FormId, so its entries must follow the order of
    // the enum: In_1 is 0, Wait is 4, Output_L is 6. A form added to the enum needs its entry at
    // the same place here.
    static const std::vector<Menu> menus[] = {
        make_menus(FormId::In_1),    make_menus(FormId::In_2), make_menus(FormId::In_3),
        make_menus(FormId::In_4),    make_menus(FormId::Wait), make_menus(FormId::Output_P),
        make_menus(FormId::Output_L)};
    return menus[static_cast<std::size_t>(id)];
}

const MenuItem* menu_item(FormId id, MenuCommand command) {
    for (const Menu& m : form_menus(id)) {
        for (const MenuItem& item : m.items) {
            if (item.command == command) return &item;
        }
    }
    return nullptr;
}

const MenuItem* shortcut_item(FormId id, char letter) {
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    // Items without a shortcut hold 0 as their letter, so a letter of 0 would otherwise match the
    // first of them, such as Exit.
    if (!wanted) return nullptr;
    for (const Menu& m : form_menus(id)) {
        for (const MenuItem& item : m.items) {
            if (item.shortcut.ctrl_letter == wanted) return &item;
        }
    }
    return nullptr;
}

std::string plain_caption(const MenuItem& item) {
    std::string out;
    for (char c : item.caption) {
        if (c != '&') out += c;
    }
    if (item.opens_dialog) out += "...";
    return out;
}

std::string dialog_title(const MenuItem& item) {
    // Works on a copy with the flag cleared: "&Open case" becomes "Open case" here, while
    // plain_caption on the item itself gives "Open case...".
    MenuItem bare = item;
    bare.opens_dialog = false;
    return plain_caption(bare);
}

int command_number(MenuCommand command) { return static_cast<int>(command) + 1; }

bool command_of_number(int number, MenuCommand& command) {
    for (MenuCommand c : kCommands) {
        // Searching the known commands avoids casting an arbitrary number to the enum. 1 gives
        // OpenCase and 6 gives About; for 0 or 7 the result is false and command keeps its old
        // value.
        if (command_number(c) == number) {
            command = c;
            return true;
        }
    }
    return false;
}

}  // namespace fsf::forms
