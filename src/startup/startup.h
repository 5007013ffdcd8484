// Start-up of the calculation case, the data directories and the recall of
// the previous input. No window is involved: boxes are reached through
// FormBoxes, which the forms implement (loading a form hidden on first use).
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "box.h"
#include "box_checks.h"
#include "calculation_case.h"
#include "control_names.h"

namespace fsf {

class FormBoxes {
  public:
    virtual ~FormBoxes() = default;
    // The box `box` of `form`; the form is loaded, not shown, if it is not yet.
    virtual Box& box(DataForm form, ControlId box) = 0;
};

// The load of the mode form, before it is first shown: scalars, field
// defaults, "Y" into the D_YN box of In_4, path defaults, then the
// data-directory step with its messages.
// The data-directory step reads the first of `configuration_dirs` that
// holds PATH.DAT or DRIVE.DAT (configuration_directories()).
void start_up_load(CalculationCase& c, FormBoxes& boxes,
                   const std::vector<std::filesystem::path>& configuration_dirs,
                   Messages& messages);
// The same with `program_dir` alone.
void start_up_load(CalculationCase& c, FormBoxes& boxes, const std::filesystem::path& program_dir,
                   Messages& messages);

// Fills the three path fields from PATH.DAT or DRIVE.DAT in program_dir.
void data_directory_step(CalculationCase& c, const std::filesystem::path& program_dir,
                         Messages& messages);

// Restores the scalars, fields 1 to 35 and the boxes from the Last_input.txt
// of the program in program_dir (recalled_input_path()). Returns true when the input was recalled
// (the caller then hides In_1 and shows In_2); on a file that cannot serve it shows one message,
// changes nothing and returns false.
bool recall_previous_input(CalculationCase& c, const std::filesystem::path& program_dir,
                           FormBoxes& boxes, Messages& messages);

// The same recall from a case file in the format of Last_input.txt, kept
// anywhere: the same checks, the same messages naming that file.
bool recall_input_file(CalculationCase& c, const std::filesystem::path& file, FormBoxes& boxes,
                       Messages& messages);

// The second half of the recall, for an input already read and checked (the
// batch reads its cases itself): scalars, fields and boxes as above.
struct StoredInput;
void recall_stored_input(CalculationCase& c, const StoredInput& in, FormBoxes& boxes);

}  // namespace fsf
