// The load of the mode form: the calculation case put into its start state
// before the first form is shown.
#include <array>

#include "box_checks.h"
#include "data_directories.h"
#include "startup.h"

namespace fsf {

namespace {

bool is_path_field(Field f) {
    for (Field p : kPathFields)
        if (p == f) return true;
    return false;
}

}  // namespace

void start_up_load(CalculationCase& c, FormBoxes& boxes, const std::filesystem::path& program_dir,
                   Messages& messages) {
    start_up_load(c, boxes, std::vector<std::filesystem::path>{program_dir}, messages);
}

void start_up_load(CalculationCase& c, FormBoxes& boxes,
                   const std::vector<std::filesystem::path>& configuration_dirs,
                   Messages& messages) {
    c.CMODE = 0;
    c.B_DIST = 0;
    c.PAR4 = 0.1;

    // The fields go to their defaults form by form: those of the transmitter
    // and line-data boxes, then the Deygout switch, then the receiver form's.
    std::array<bool, kFieldCount> done{};
    auto set_default = [&](Field f) {
        auto i = static_cast<std::size_t>(f);
        if (done[i] || is_path_field(f)) return;
        c.set_default(f);
        done[i] = true;
    };
    for (const BoxListing& row : box_listing()) {
        if (row.form != DataForm::In_4 && row.field) set_default(*row.field);
    }
    // The box was empty, so "Y" is a change and its check runs: this loads
    // the receiver form, hidden, and the check confirms D_YN as 0.
    c.D_YN = 0;
    boxes.box(DataForm::In_4, ControlId::D_YN).set_text("Y");
    for (const BoxListing& row : box_listing()) {
        if (row.form == DataForm::In_4 && row.field) set_default(*row.field);
    }
    // A field that no box fills still starts from its default.
    for (const FieldDefinition& d : field_definitions()) set_default(d.field);

    for (Field f : kPathFields) c.set_default(f);
    data_directory_step(c, configuration_dirs, messages, file_system_files());
}

}  // namespace fsf
