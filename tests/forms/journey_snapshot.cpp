// Walks a fixed set of journeys through the forms with the stand-in library
// and writes everything they leave behind into one directory: each
// journey's Last_input.txt, the record the library was given, the saved case
// and results, the copied text, the result form's values and the messages.
// scripts/behaviour_snapshot.sh runs it so that two builds can be compared
// byte for byte.
//   journey_snapshot STAND_IN_LIBRARY OUT_DIR
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "calculation_library.h"
#include "file_bytes.h"
#include "memory_front_end.h"
#include "named_control.h"
#include "walk.h"

namespace fsf::forms {
namespace {

namespace fs = std::filesystem;
using test::named;

// The stand-in, with the record of its last call kept.
class RecordedLibrary : public CalculationLibrary {
  public:
    explicit RecordedLibrary(const fs::path& file) : library_(SharedLibrary::at_path(file)) {}
    // The buffer is copied before the call is passed on, because the library may write its results
    // into the same bytes. The record is thus the input as the walk composed it. The length must
    // not be negative, since the cast would turn it into a huge size.
    Outcome<> call(LibraryCells& cells, char* buffer, std::int32_t length) override {
        record.assign(buffer, static_cast<std::size_t>(length));
        return library_.call(cells, buffer, length);
    }
    // Empty until the first call; a later call replaces it, so a journey that calculated twice
    // would show its last input.
    std::string record;

  private:
    SharedLibrary library_;
};

// A plain tagged record: kind decides which of the other fields walk_journey reads, and the rest
// keep their defaults. The small functions below fill just the fields that their kind needs.
struct Step {
    enum Kind { press, type, option, tick, menu } kind = press;
    FormId form = FormId::In_1;
    DataForm data = DataForm::In_2;
    std::string name;
    std::string text;
    int mode = 0;
    MenuCommand command = MenuCommand::About;
};

// The button is kept as text and turned into a control id by named() when the step is walked.
Step press(FormId f, std::string button) {
    Step s;
    s.kind = Step::press;
    s.form = f;
    s.name = std::move(button);
    return s;
}
// Takes a DataForm instead of a FormId, since walk.box() looks up its boxes by data form.
Step type(DataForm d, std::string box, std::string text) {
    Step s;
    s.kind = Step::type;
    s.data = d;
    s.name = std::move(box);
    s.text = std::move(text);
    return s;
}
Step option(int mode) {
    Step s;
    s.kind = Step::option;
    s.mode = mode;
    return s;
}
Step tick() {
    Step s;
    s.kind = Step::tick;
    return s;
}
Step menu(FormId f, MenuCommand c) {
    Step s;
    s.kind = Step::menu;
    s.form = f;
    s.command = c;
    return s;
}

// An entry of recalled_from is the name of another journey, whose output folder must already hold
// its Last_input.txt when this one starts.
struct Journey {
    std::string name;
    std::vector<Step> steps;
    // A journey whose Last_input.txt the program finds at its start.
    std::string recalled_from = {};
};

// The station's coordinates typed into their seven boxes.
std::vector<Step> station(DataForm d, std::string lon, std::string ew, std::string lat) {
    // Three boxes are written here. A journey that wants minutes or seconds types them itself
    // afterwards, as point_mode_3_typed does with LONG_M and LAT_S.
    return {type(d, "LONG_D", std::move(lon)), type(d, "E_W", std::move(ew)),
            type(d, "LAT_D", std::move(lat))};
}

// Keeps the order of the parts and of the steps within them. The steps are copied, because the
// elements of an initializer_list are const and cannot be moved from.
std::vector<Step> joined(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// What a finished journey saves and copies from its result form.
std::vector<Step> keep_results(FormId result_form) {
    // The order matters twice: walk_journey queues the case file before the results file, and
    // results saved after a case bear that case's name.
    return {menu(result_form, MenuCommand::SaveCaseAs),
            menu(result_form, MenuCommand::SaveResultsAs),
            menu(result_form, MenuCommand::CopyResults)};
}

std::vector<Journey> journeys() {
    using F = FormId;
    using D = DataForm;
    // The order of the list is part of its meaning: recall_and_run_again and recall_line_mode read
    // files left by point_mode_3_typed and line_mode, so they must stay behind them.
    return {
        {"point_defaults", joined({{press(F::In_1, "PB_CONTINUE"), press(F::In_2, "PB_Continue"),
                                    press(F::In_4, "DoIt"), tick()},
                                   keep_results(F::Output_P)})},
        {"point_far_receiver", joined({{press(F::In_1, "PB_CONTINUE")},
                                       station(D::In_2, "10", "E", "50"),
                                       {press(F::In_2, "PB_Continue")},
                                       station(D::In_4, "30", "E", "60"),
                                       {press(F::In_4, "DoIt"), tick()},
                                       keep_results(F::Output_P)})},
        {"point_mode_3_typed",
         joined({{option(3), press(F::In_1, "PB_CONTINUE")},
                 station(D::In_2, "9", "E", "48"),
                 {type(D::In_2, "LONG_M", "15"), type(D::In_2, "LAT_S", "30"),
                  type(D::In_2, "TX_P", "25.5"), type(D::In_2, "TX_F", "450.25"),
                  type(D::In_2, "H_TX", "35"), type(D::In_2, "TX_HANT", "12"),
                  press(F::In_2, "PB_Continue")},
                 station(D::In_4, "9", "E", "48"),
                 {type(D::In_4, "LONG_M", "40"), type(D::In_4, "RX_HANT", "3"),
                  type(D::In_4, "RX_GA", "4.5"), type(D::In_4, "D_YN", "N"), press(F::In_4, "DoIt"),
                  tick()},
                 keep_results(F::Output_P)})},
        {"point_refused_entries",
         joined({{press(F::In_1, "PB_CONTINUE"), type(D::In_2, "LAT_D", "95"),
                  type(D::In_2, "LAT_M", "61"), type(D::In_2, "TX_F", "abc"),
                  type(D::In_2, "E_W", "x"), type(D::In_2, "TX_P", "1,5"),
                  press(F::In_2, "PB_Continue"), press(F::In_4, "DoIt"), tick()},
                 keep_results(F::Output_P)})},
        {"line_mode", joined({{option(-1), press(F::In_1, "PB_CONTINUE")},
                              station(D::In_2, "10", "E", "50"),
                              {press(F::In_2, "PB_Continue"), type(D::In_3, "C_FR", "D"),
                               type(D::In_3, "C_TO", "F"), type(D::In_3, "B_DIST", "20"),
                               press(F::In_3, "Do_It"), tick()},
                              keep_results(F::Output_L)})},
        {"recall_and_run_again",
         joined({{press(F::In_1, "Last_Inp"), press(F::In_2, "PB_Continue"),
                  type(D::In_4, "RX_HANT", "7"), press(F::In_4, "DoIt"), tick()},
                 keep_results(F::Output_P)}),
         "point_mode_3_typed"},
        {"recall_line_mode",
         joined({{press(F::In_1, "Last_Inp"), press(F::In_2, "PB_Continue"),
                  press(F::In_3, "Do_It"), tick()},
                 keep_results(F::Output_L)}),
         "line_mode"},
    };
}

// Binary mode keeps line ends as they are given, and the temporary stream is flushed and closed at
// the end of the statement, so the file is complete on return.
void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// One journey in a program directory of its own; what it left in `out`.
void walk_journey(const Journey& j, const fs::path& library_file, const fs::path& out) {
    const fs::path dir = out / j.name;
    fs::create_directories(dir / "program");
    if (!j.recalled_from.empty()) {
        // copy_file throws if the earlier journey left no Last_input.txt, which ends the whole
        // run. The copy must be in place before walk.start().
        fs::copy_file(out / j.recalled_from / "Last_input.txt", dir / "program" / "Last_input.txt");
    }
    // The walk works on ui and library without owning them, so both are declared before it and
    // destroyed after it.
    MemoryFrontEnd ui;
    RecordedLibrary library(library_file);
    WalkOptions o;
    o.program_dir = dir / "program";
    o.library = &library;
    Walk walk(ui, std::move(o));
    walk.start();
    // Dialogs take these from the front: the first one asked gets the case file, the second the
    // results file, and a further one would be cancelled.
    ui.files_to_choose = {dir / "saved case.txt", dir / "saved results.csv"};
    std::string notes;
    for (const Step& s : j.steps) {
        switch (s.kind) {
            case Step::press:
                walk.events().clicked(s.form, named(s.name));
                break;
            case Step::type:
                walk.box(s.data, named(s.name)).set_text(s.text);
                break;
            case Step::option:
                walk.events().option_chosen(FormId::In_1, s.mode);
                break;
            case Step::tick:
                // run_tick() asserts that a timer is armed, which is meant for a running test.
                // Here a journey whose button armed none passes over the step and still leaves its
                // snapshot.
                if (ui.tick) ui.run_tick();
                break;
            case Step::menu:
                walk.events().menu_chosen(s.form, s.command);
                break;
        }
    }
    // Written even when the library was never called; the file is then empty, so a calculation
    // that no longer happens shows up as a difference.
    write(dir / "record", library.record);
    write(dir / "clipboard", ui.clipboard);
    for (const std::string& m : ui.recorded.texts) notes += "message: " + m + "\n";
    for (const std::string& m : ui.titled) notes += "titled: " + m + "\n";
    // The forms belong to the walk and ui keeps bare pointers to them, so their values must be
    // read while the walk is alive. A result form that was not created is null and adds nothing.
    for (FormId f : {FormId::Output_P, FormId::Output_L}) {
        const MemoryForm* form = ui.form(f);
        if (!form) continue;
        // The values come from a std::map, so they are listed by control name and not in the order
        // in which the walk set them. The brackets make empty values and trailing blanks visible.
        for (const auto& [name, value] : form->values) {
            notes += std::string(form_name(f)) + "." + name + " = [" + value + "]\n";
        }
    }
    for (const std::string& line : ui.log) notes += "front end: " + line + "\n";
    write(dir / "notes", notes);
    if (fs::exists(dir / "program" / "Last_input.txt")) {
        // Moved up beside the other outputs, which is where a later journey with recalled_from
        // looks for it.
        fs::rename(dir / "program" / "Last_input.txt", dir / "Last_input.txt");
    }
}

}  // namespace
}  // namespace fsf::forms

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: journey_snapshot STAND_IN_LIBRARY OUT_DIR\n";
        return 2;
    }
    // Saved results name their case by its path, so snapshots to be compared byte for byte need
    // the same OUT_DIR text.
    const std::filesystem::path out = argv[2];
    for (const auto& j : fsf::forms::journeys()) fsf::forms::walk_journey(j, argv[1], out);
    return 0;
}
