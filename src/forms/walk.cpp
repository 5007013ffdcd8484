#include "walk.h"

#include <cstdio>
#include <optional>
#include <system_error>

#include "box_checks.h"
#include "data_directories.h"
#include "last_input_file.h"
#include "menu_actions.h"
#include "platform_text.h"
#include "program_version.h"
#include "replace_file.h"
#include "result_controls.h"
#include "result_texts.h"

namespace fsf::forms {

namespace {

// The data form of a form, for the forms that have boxes.
bool data_form_of(FormId id, DataForm& out) {
    switch (id) {
        case FormId::In_2:
            out = DataForm::In_2;
            return true;
        case FormId::In_3:
            out = DataForm::In_3;
            return true;
        case FormId::In_4:
            out = DataForm::In_4;
            return true;
        default:
            return false;
    }
}

}  // namespace

Walk::Walk(FrontEnd& front_end, WalkOptions options)
    : front_end_(front_end), options_(std::move(options)) {}

// The forms go before the library they may still name in a message.
Walk::~Walk() {
    for (auto& f : forms_) f.reset();
}

Messages& Walk::messages() {
    return options_.messages ? *options_.messages : front_end_.messages();
}

CalculationLibrary& Walk::library() {
    if (options_.library) return *options_.library;
    if (!own_library_) {
        if (!location_) {
            location_ =
                locate_library(platform::file_places(options_.program_dir), options_.library_file);
        }
        own_library_ = std::make_unique<SharedLibrary>(SharedLibrary::located(*location_));
    }
    return *own_library_;
}

void Walk::end() {
    if (options_.end_program) {
        options_.end_program();
    } else {
        front_end_.end_program();
    }
}

const FormLayout& Walk::layout(FormId id) const {
    return options_.tables ? options_.tables(id) : form_layout(id);
}

void Walk::wiring_failed(const std::string& fault) {
    messages().show(fault);
    end();
}

void Walk::start() {
    // A control that a table lacks would leave its button dead or its box
    // unchecked: the program says so before any form shows.
    if (auto wired = check_wiring([this](FormId id) -> const FormLayout& { return layout(id); });
        !wired) {
        wiring_failed(reason_of(wired));
        return;
    }
    FormWindow& mode_form = created(FormId::In_1);
    // The library is chosen, not loaded, before the data directories: the
    // stand-in brings the PATH.DAT of its sample data to an installed copy.
    const platform::FilePlaces places = platform::file_places(options_.program_dir);
    if (!options_.library) location_ = locate_library(places, options_.library_file);
    const bool stand_in = location_ && location_->from == LibraryLocation::From::StandIn;
    start_up_load(case_, *this, configuration_directories(places, stand_in), messages());
    mode_form.show_placed();
}

FormWindow& Walk::created(FormId id) {
    auto& slot = forms_[static_cast<std::size_t>(id)];
    if (!slot) {
        slot = front_end_.create_form(layout(id), events());
        wire(id, *slot);
    }
    return *slot;
}

Box& Walk::box(DataForm data_form, ControlId id) {
    FormWindow& f = created(form_of(data_form));
    if (Box* b = f.box(id)) return *b;
    // The check at start-up rules this out for every box the program
    // writes; a box asked for all the same is a fault, never a silent write
    // to nowhere.
    wiring_failed("The form " + layout(form_of(data_form)).name + " has no box " +
                  std::string(control_name(id)) + ".");
    return nowhere_;
}

void Walk::wire(FormId id, FormWindow& f) {
    // Mode 0 is selected when the mode form first shows, matching CMODE.
    if (id == FormId::In_1) f.select_option(0);
    DataForm data_form{};
    if (!data_form_of(id, data_form)) return;
    // Every box has its check: the check at start-up saw to that.
    for (const Control& c : layout(id).controls) {
        if (c.kind != ControlKind::TextBox) continue;
        f.set_check(c.id, box_check(data_form, c.id, case_, messages()));
    }
}

void Walk::clicked(FormId form, ControlId button) {
    const std::optional<WalkAct> act = button_act(form, button);
    if (!act) return;
    switch (*act) {
        case WalkAct::LeaveModeForm:
            leave_mode_form();
            break;
        case WalkAct::RecallPreviousInput:
            if (recall_previous_input(case_, options_.program_dir, *this, messages())) {
                leave_mode_form();
            }
            break;
        case WalkAct::LeaveTransmitterForm:
            leave_transmitter_form();
            break;
        case WalkAct::StartCalculation:
            start_calculation(form);
            break;
        case WalkAct::End:
            end();
            break;
    }
}

void Walk::option_chosen(FormId form, int mode) {
    if (form == FormId::In_1) case_.CMODE = mode;
}

void Walk::closed(FormId form) {
    if (layout(form).closing_ends_program) end();
}

void Walk::leave_mode_form() {
    created(FormId::In_1).hide();
    created(FormId::In_2).show_placed();
}

void Walk::leave_transmitter_form() {
    created(FormId::In_2).hide();
    // The first of the two tests of the mode: which data form follows.
    created(case_.CMODE < 0 ? FormId::In_3 : FormId::In_4).show_placed();
}

void Walk::start_calculation(FormId data_form) {
    created(data_form).hide();
    created(FormId::Wait).show_placed();
    // In the point-to-point path In_3 is created here, hidden, for its timer.
    created(FormId::In_3);
    front_end_.start_timer(kTimer1Interval, [this] { calculation_tick(); });
}

void Walk::calculation_tick() {
    // The library's call blocks the program: Wait is on the screen first.
    created(FormId::Wait).paint_now();
    if (auto run = calculation_run(case_, options_.program_dir, library(), results_); !run) {
        messages().show(reason_of(run));
        end();
        return;
    }
    created(FormId::Wait).hide();
    // The second test of the mode, as the library left it: which result form.
    const FormId id = results_.cells.CMODE < 0 ? FormId::Output_L : FormId::Output_P;
    FormWindow& out = created(id);
    out.show_placed();
    const ResultTexts texts = id == FormId::Output_L ? output_l_texts(results_, ERR_LONG_)
                                                     : output_p_texts(results_, ERR_LONG_);
    for (const auto& [control, text] : texts) {
        out.set_value_text(control_of(control), text);
    }
    shown_ = texts;
    run_input_ = last_input_contents(case_, results_.INTSTR);
    library_file_ = library().loaded_name();
    for (const auto& [control, text] : texts) {
        // A library that left its version blank has none to show.
        if (control == ResultControl::Version_TXT &&
            text.find_first_not_of(' ') != std::string::npos) {
            VERSION_NO_ = text;
        }
    }
}

namespace {

constexpr const char* kAboutTitle = "About";
// How the About box names the program, as its message boxes' title does.
constexpr const char* kProgramName = "fieldstrength";

const std::vector<FileFilter>& case_filters() {
    static const std::vector<FileFilter> filters{{"Cases", {"*.txt"}}, {"All files", {"*"}}};
    return filters;
}

const std::vector<FileFilter>& result_filters() {
    static const std::vector<FileFilter> filters{{"Results for a spreadsheet", {"*.csv"}},
                                                 {"Results as text", {"*.txt"}}};
    return filters;
}

bool is_result_form(FormId id) { return id == FormId::Output_P || id == FormId::Output_L; }

}  // namespace

void Walk::menu_chosen(FormId form, MenuCommand command) {
    // A command reaches the walk only from a form that offers it, whatever
    // the front end sends.
    if (!menu_item(form, command)) return;
    switch (command) {
        case MenuCommand::OpenCase:
            open_case();
            break;
        case MenuCommand::SaveCaseAs:
            save_case_as();
            break;
        case MenuCommand::CopyResults:
            if (is_result_form(form)) copy_results(form);
            break;
        case MenuCommand::SaveResultsAs:
            if (is_result_form(form)) save_results_as(form);
            break;
        case MenuCommand::Exit:
            end();
            break;
        case MenuCommand::About:
            about();
            break;
    }
}

std::filesystem::path Walk::cases_folder() const {
    return last_input_path(options_.program_dir).parent_path() / "cases";
}

std::filesystem::path Walk::dialog_folder() {
    if (!last_folder_.empty()) return last_folder_;
    // Looking makes no folder: without the cases folder the dialog opens
    // beside Last_input.txt.
    const std::filesystem::path cases = cases_folder();
    std::error_code ec;
    return std::filesystem::is_directory(cases, ec) ? cases : cases.parent_path();
}

namespace {

// Where a save dialog opens: the folder last chosen in this run, else the
// cases folder beside Last_input.txt, made for the dialog where it is
// missing and gone again, empty, when nothing was saved into it. Only a
// file saved there keeps it.
class SaveFolder {
  public:
    SaveFolder(const std::filesystem::path& chosen_last, const std::filesystem::path& cases) {
        if (!chosen_last.empty()) {
            folder_ = chosen_last;
            return;
        }
        std::error_code ec;
        made_ = std::filesystem::create_directories(cases, ec);
        // Where the folder cannot be made, the dialog opens beside
        // Last_input.txt.
        folder_ = std::filesystem::is_directory(cases, ec) ? cases : cases.parent_path();
    }
    ~SaveFolder() {
        // Removes a directory only while it is empty.
        std::error_code ec;
        if (made_) std::filesystem::remove(folder_, ec);
    }
    SaveFolder(const SaveFolder&) = delete;
    SaveFolder& operator=(const SaveFolder&) = delete;
    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    bool made_ = false;
};

}  // namespace

bool Walk::write_file(const std::filesystem::path& file, std::string_view contents,
                      std::string_view what) {
    if (auto saved = platform::replace_file(file, contents); !saved) {
        messages().show("The " + std::string(what) + " could not be saved as " + path_text(file) +
                        ": " + reason_of(saved) + ".");
        return false;
    }
    return true;
}

void Walk::open_case() {
    const MenuItem& item = *menu_item(FormId::In_1, MenuCommand::OpenCase);
    auto file = front_end_.open_file({dialog_title(item), dialog_folder(), {}, case_filters()});
    if (!file) return;
    last_folder_ = file->parent_path();
    if (!recall_input_file(case_, *file, *this, messages())) return;
    case_file_ = *file;
    case_file_input_ = last_input_contents(case_, case_.compose_intstr());
    leave_mode_form();
}

void Walk::save_case_as() {
    const MenuItem& item = *menu_item(FormId::In_2, MenuCommand::SaveCaseAs);
    // The name proposed is the case file's of this run, where there is one.
    const std::string name = case_file_.empty() ? "case.txt" : path_text(case_file_.filename());
    const SaveFolder folder(last_folder_, cases_folder());
    auto file = front_end_.save_file({dialog_title(item), folder.folder(), name, case_filters()});
    if (!file) return;
    last_folder_ = file->parent_path();
    const std::string contents = last_input_contents(case_, case_.compose_intstr());
    if (!write_file(*file, contents, "case")) return;
    case_file_ = *file;
    case_file_input_ = contents;
}

std::string Walk::results_text(FormId result_form) {
    std::vector<FormInput> input;
    for (FormId id : {FormId::In_2, case_.CMODE < 0 ? FormId::In_3 : FormId::In_4}) {
        FormInput f{id, {}};
        FormWindow& w = created(id);
        for (const Control& c : form_layout(id).controls) {
            if (c.kind != ControlKind::TextBox) continue;
            Box* b = w.box(c.id);
            f.box_texts.emplace_back(c.name(), b ? b->text() : std::string());
        }
        input.push_back(std::move(f));
    }
    return copied_results_text(result_form, shown_, case_.CMODE, input);
}

void Walk::copy_results(FormId result_form) {
    front_end_.set_clipboard_text(results_text(result_form));
}

void Walk::save_results_as(FormId result_form) {
    const MenuItem& item = *menu_item(result_form, MenuCommand::SaveResultsAs);
    const SaveFolder folder(last_folder_, cases_folder());
    auto file = front_end_.save_file(
        {dialog_title(item), folder.folder(), "results.csv", result_filters()});
    if (!file) return;
    last_folder_ = file->parent_path();
    if (names_text_file(*file)) {
        write_file(*file, results_text(result_form), "results");
        return;
    }
    // The results of the case file's own input bear its name; any other
    // input is the one that Last_input.txt holds until the next run.
    const bool from_case_file = !case_file_.empty() && case_file_input_ == run_input_;
    const std::filesystem::path input =
        from_case_file ? case_file_ : last_input_path(options_.program_dir);
    write_file(*file, results_csv(path_text(input), path_text(input.filename()), results_),
               "results");
}

void Walk::about() {
    std::string text = std::string(kProgramName) + " " + kProgramVersion;
    if (!VERSION_NO_.empty()) {
        if (!library_file_.empty()) text += "\nCalculation library: " + library_file_;
        text += "\nVERSION_NO: " + VERSION_NO_;
    }
    front_end_.show_titled(kAboutTitle, text);
}

}  // namespace fsf::forms
