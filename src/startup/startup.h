// Start-up of the calculation case, the data directories and the recall of
// the previous input. No window is involved: boxes are reached through
// FormBoxes, which the forms implement (loading a form hidden when it is
// first used).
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
    // The box `box` of `form`; loads the form, without showing it, if needed.
    virtual Box& box(DataForm form, ControlId box) = 0;
};

// What happens when the mode form loads, before it is first shown: scalar and
// field defaults, "Y" into the D_YN box of In_4, path defaults, and then the
// data-directory step with its messages.
// The data-directory step reads the first of `configuration_dirs` that holds
// PATH.DAT or DRIVE.DAT (see configuration_directories()).
void start_up_load(CalculationCase& c, FormBoxes& boxes,
                   const std::vector<std::filesystem::path>& configuration_dirs,
                   Messages& messages);
// The same, looking only in `program_dir`.
void start_up_load(CalculationCase& c, FormBoxes& boxes, const std::filesystem::path& program_dir,
                   Messages& messages);

// Fills the three path fields from PATH.DAT or DRIVE.DAT in program_dir.
void data_directory_step(CalculationCase& c, const std::filesystem::path& program_dir,
                         Messages& messages);

// Restores the scalars, fields 1 to 35 and the boxes from the program's
// Last_input.txt (see recalled_input_path()). Returns true when the input was
// recalled; the caller then hides In_1 and shows In_2. For an unusable file it
// shows one message, changes nothing and returns false.
bool recall_previous_input(CalculationCase& c, const std::filesystem::path& program_dir,
                           FormBoxes& boxes, Messages& messages);

// The same recall from a case file in Last_input.txt format stored anywhere,
// with the same checks and the same messages, naming that file.
bool recall_input_file(CalculationCase& c, const std::filesystem::path& file, FormBoxes& boxes,
                       Messages& messages);

// The second half of the recall, for an input already read and checked (the
// batch reads its cases itself): restores scalars, fields and boxes as above.
struct StoredInput;
void recall_stored_input(CalculationCase& c, const StoredInput& in, FormBoxes& boxes);

}  // namespace fsf
