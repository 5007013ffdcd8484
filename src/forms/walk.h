// The walk through the seven forms: the mode form, the transmitter form, the
// line-data or receiver form, Wait and the result form. Forms are created
// when first shown or first written to and stay while hidden. The walk names
// no toolkit: a front end builds the forms and reports their users' acts.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "box.h"
#include "calculation_case.h"
#include "calculation_library.h"
#include "calculation_run.h"
#include "form_layouts.h"
#include "form_wiring.h"
#include "front_end.h"
#include "menus.h"
#include "result_texts.h"
#include "startup.h"

namespace fsf::forms {

struct WalkOptions {
    std::filesystem::path program_dir;
    // The library the run calls; null: the file named here (--library), else
    // the one locate_library() chooses for the program's copy.
    CalculationLibrary* library = nullptr;
    std::optional<std::filesystem::path> library_file;
    // Where warnings go; null: the front end's message boxes.
    Messages* messages = nullptr;
    // Ends the program; empty: the front end's end, at once, saving nothing.
    std::function<void()> end_program;
    // The forms' tables; empty: the program's own.
    FormTables tables;
};

// Timer1 of In_3: the run starts this long after Wait is shown.
inline constexpr int kTimer1Interval = 10;  // ms

class Walk : public FormBoxes, private FormEvents {
  public:
    Walk(FrontEnd& front_end, WalkOptions options);
    ~Walk() override;

    // Checks that the forms' tables hold every control the walk wires (a
    // fault is shown and ends the program), then creates In_1, runs its
    // start-up load and shows it.
    void start();

    // The form if it has been created, else null.
    FormWindow* form(FormId id) const { return forms_[static_cast<std::size_t>(id)].get(); }
    // The form, created hidden if it does not exist yet.
    FormWindow& created(FormId id);

    Box& box(DataForm form, ControlId box) override;

    CalculationCase& calculation_case() { return case_; }
    const CalculationResults& results() const { return results_; }

    // What the front end's forms report.
    FormEvents& events() { return *this; }

  private:
    void clicked(FormId form, ControlId button) override;
    void option_chosen(FormId form, int mode) override;
    void closed(FormId form) override;
    void menu_chosen(FormId form, MenuCommand command) override;

    const FormLayout& layout(FormId id) const;
    // Shows a control that the tables lack and ends the program.
    void wiring_failed(const std::string& fault);
    void wire(FormId id, FormWindow& f);
    void leave_mode_form();
    void leave_transmitter_form();
    void start_calculation(FormId data_form);
    void calculation_tick();
    void end();
    Messages& messages();
    CalculationLibrary& library();

    // The menus' actions.
    void open_case();
    void save_case_as();
    void copy_results(FormId result_form);
    void save_results_as(FormId result_form);
    void about();
    std::string results_text(FormId result_form);
    // Where the open dialog opens: the folder last chosen in this run, else
    // the cases folder beside Last_input.txt where there is one, else the
    // folder of Last_input.txt. (A save dialog's folder: SaveFolder.)
    std::filesystem::path dialog_folder();
    std::filesystem::path cases_folder() const;
    // Writes the file whole or not at all; a failure is shown, naming the
    // file and the reason. True when it was written.
    bool write_file(const std::filesystem::path& file, std::string_view contents,
                    std::string_view what);

    FrontEnd& front_end_;
    WalkOptions options_;
    std::array<std::unique_ptr<FormWindow>, std::size(kAllForms)> forms_;
    std::unique_ptr<CalculationLibrary> own_library_;
    // The library file chosen at the start, for the program's own library.
    std::optional<LibraryLocation> location_;
    MemoryBox nowhere_;
    CalculationCase case_;
    CalculationResults results_;
    std::string ERR_LONG_;

    // The values the result form was filled with, for its copy and file.
    ResultTexts shown_;
    // The input of the latest run, as Last_input.txt took it.
    std::string run_input_;
    // The case file last opened or saved and the input it held: the results
    // of a run of that very input are named after it, as the batch program
    // names them when it is given that file.
    std::filesystem::path case_file_;
    std::string case_file_input_;
    std::filesystem::path last_folder_;
    std::string library_file_;
    std::string VERSION_NO_;
};

}  // namespace fsf::forms
