// What the walk needs of a windowing toolkit, and all it needs: forms built
// from their tables, the controls' texts and clicks, one one-shot timer,
// message boxes and the program's end. The Qt program and the Windows
// program each supply one; the walk itself names no toolkit.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "box.h"
#include "box_checks.h"
#include "form_layouts.h"
#include "menus.h"

namespace fsf::forms {

// What a form reports of its user.
class FormEvents {
  public:
    virtual ~FormEvents() = default;
    // A push button of `form` was pressed: clicked, or Space or Enter while
    // it had the focus.
    virtual void clicked(FormId form, ControlId button) = 0;
    // The option button of `mode` became the selected one, by a click or an
    // arrow key.
    virtual void option_chosen(FormId form, int mode) = 0;
    // The user closed `form`. A form whose table says that closing it does
    // not end the program (Wait) refuses to close and reports nothing.
    virtual void closed(FormId form) = 0;
    // An item of the form's menus was chosen, by the menu or its shortcut.
    virtual void menu_chosen(FormId form, MenuCommand command) = 0;
};

// A kind of file a file dialog offers: its name ("Cases") and its patterns
// ("*.txt"); the front end shows them as its platform does.
struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;
};

// What a file dialog asks: its title, the folder it opens in, for saving the
// name it proposes, and the kinds of file, the first one chosen.
struct FileDialog {
    std::string title;
    std::filesystem::path folder;
    std::string file_name;
    std::vector<FileFilter> filters;
};

// One form as a front end built it from its table.
class FormWindow {
  public:
    virtual ~FormWindow() = default;
    // The first time placed at the centre of the screen's free area (at its
    // top left corner where the form is larger); shown, made the active
    // window, and the table's first control focused.
    virtual void show_placed() = 0;
    virtual void hide() = 0;
    virtual bool visible() const = 0;
    // Draws the form at once, for a caller about to block (Wait before the
    // library's call).
    virtual void paint_now() = 0;
    // The text box `id` as a Box, or null where the form has no such box.
    // Every change of its text, typed or written, runs the check given to
    // set_check at once, nested where the check writes the box again;
    // writing the text the box already holds runs nothing. After a write the
    // caret stands where caret_after_write() puts it.
    virtual Box* box(ControlId id) = 0;
    virtual void set_check(ControlId box, BoxCheck check) = 0;
    // Writes the text of a value control (a label or a read-only result box)
    // and fits it to its rectangle as the captions are.
    virtual void set_value_text(ControlId id, std::string_view text) = 0;
    // The whole text last written to a value control, also where the control
    // draws only its beginning; empty for a control never written.
    virtual std::string value_text(ControlId id) const = 0;
    // Selects the option button of `mode`; reports nothing.
    virtual void select_option(int mode) = 0;
};

class FrontEnd {
  public:
    virtual ~FrontEnd() = default;
    // Builds the form of `layout`, hidden; its user's acts go to `events`.
    virtual std::unique_ptr<FormWindow> create_form(const FormLayout& layout,
                                                    FormEvents& events) = 0;
    // Runs `tick` once, `interval_ms` from now, from the event loop. Starting
    // it again while it is armed arms it anew; there is one such timer.
    virtual void start_timer(int interval_ms, std::function<void()> tick) = 0;
    // Message boxes: one OK, owned by the form they interrupt.
    virtual Messages& messages() = 0;
    // Ends the program at once: nothing runs after it, nothing is saved.
    virtual void end_program() = 0;

    // The platform's own file dialogs, owned by the active form. The file
    // chosen, or nothing where the user cancelled. The save dialog asks
    // before an existing file is replaced, and adds the chosen kind's
    // extension to a name that has none.
    virtual std::optional<std::filesystem::path> open_file(const FileDialog& dialog) = 0;
    virtual std::optional<std::filesystem::path> save_file(const FileDialog& dialog) = 0;
    // Puts the text (the 8-bit set, lines ended by "\n") on the clipboard.
    virtual void set_clipboard_text(std::string_view text) = 0;
    // A message box with one OK and its own title, owned by the active form.
    virtual void show_titled(std::string_view title, std::string_view text) = 0;
};

}  // namespace fsf::forms
