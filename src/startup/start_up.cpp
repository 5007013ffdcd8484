// What loading the mode form does: put the calculation case into its initial
// state before the first form is shown.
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

    // Set the fields to their defaults form by form, in the order the forms
    // would: the transmitter and line-data boxes, then the Deygout switch,
    // then the receiver form's boxes.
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
    // The box is empty, so writing "Y" is a change and runs its check. That
    // loads the receiver form, hidden, and the check confirms D_YN as 0.
    c.D_YN = 0;
    boxes.box(DataForm::In_4, ControlId::D_YN).set_text("Y");
    for (const BoxListing& row : box_listing()) {
        if (row.form == DataForm::In_4 && row.field) set_default(*row.field);
    }
    // Fields that no box fills still need their defaults.
    for (const FieldDefinition& d : field_definitions()) set_default(d.field);

    for (Field f : kPathFields) c.set_default(f);
    data_directory_step(c, configuration_dirs, messages, file_system_files());
}

}  // namespace fsf
