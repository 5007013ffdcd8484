// The forms' menus on Qt: a menu bar above the client area built from the
// menus' table, its items and shortcuts reporting to the walk; and the
// dialogs the menus' actions open.
#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "front_end.h"
#include "menus.h"

class QAction;
class QWidget;

namespace fsf::forms {

class Form;

// Gives the form its menu bar, for a form that has menus. A chosen item, by
// the menu or its shortcut, goes to `events`. Ctrl+C stays with a box that
// has a selection, and copies the results everywhere else on the form.
void add_form_menus(Form& form, FormEvents& events);

// The text of an item as the menu shows it: its caption with its mnemonic
// mark, and an ellipsis after an item that opens a dialog.
QString menu_text(const MenuItem& item);

// The action of a command on the form's menu bar, or null.
QAction* menu_action(const Form& form, MenuCommand command);

// The kinds of file as the file dialog takes them: "Cases (*.txt);;...".
QString filter_text(const std::vector<FileFilter>& filters);

// The toolkit's file dialogs (the platform's own where it has them), owned
// by `parent`.
std::optional<std::filesystem::path> open_file_dialog(QWidget* parent, const FileDialog& dialog);
std::optional<std::filesystem::path> save_file_dialog(QWidget* parent, const FileDialog& dialog);

}  // namespace fsf::forms
