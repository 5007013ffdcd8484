// The inputs of a batch: files in the Last_input.txt format, and directories
// of them, each made into the calculation case that the windowed program
// would calculate after recalling it.
#pragma once

#include <filesystem>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "box.h"
#include "calculation_case.h"
#include "outcome.h"
#include "startup.h"

namespace fsf::batch {

// The three data-entry forms as boxes in memory, each wired to its real check
// as the windowed program wires its text boxes; a form's box comes into being
// when it is first reached, empty, as on a freshly loaded form.
class MemoryForms : public FormBoxes {
  public:
    MemoryForms(CalculationCase& c, Messages& messages);
    Box& box(DataForm form, ControlId name) override;

  private:
    CalculationCase& c_;
    Messages& messages_;
    std::map<std::pair<DataForm, ControlId>, std::unique_ptr<MemoryBox>> boxes_;
};

// The input that stands for one case read from the standard input.
inline constexpr std::string_view kStandardInputName = "-";

struct BatchInput {
    // How the case is named in the results: as it was given, with "/"
    // between the names of directories on every system, so that the same
    // relative names give the same bytes on Linux and Windows.
    std::string name;
    std::filesystem::path file;
    std::string problem;  // set when the argument could not even be listed
    // Its path relative to the input it was found in: its file name, for a
    // file of a directory and for a file given by itself alike.
    std::string relative;
    bool standard_input = false;  // the case is the standard input's text
};

struct InputList {
    std::vector<BatchInput> cases;
    std::vector<std::string> empty_directories;  // arguments that held no case
    // Every argument that is a directory, those of the list included: a
    // results file written into one would be a case of the next run.
    std::vector<std::filesystem::path> directories;
    // Inputs named that do not exist, as they were given: a batch over them
    // would test less than it was asked to.
    std::vector<std::string> missing;
};

// The arguments in their order, then the lines of `more_names`, each a name
// as an argument is (a line "-" names a file of that name); a directory
// stands for its ordinary files in the order of their names (not descending
// into subdirectories, and leaving out names that begin with ".", the hidden
// files of editors and tools, and the list of cases that `make` wrote beside
// them, see case_manifest.h). The argument "-" is the case on the standard
// input.
InputList list_inputs(const std::vector<std::string>& arguments,
                      std::istream* more_names = nullptr);

// A name as the case column writes it: on a system whose paths may be
// written with "\", every "\" becomes "/"; elsewhere the name unchanged.
std::string case_name(std::string_view text);

// Where the three path fields come from: the data-directory step against a
// directory (PATH.DAT or DRIVE.DAT in it), or a file in the PATH.DAT format.
struct DataDirectories {
    std::filesystem::path directory;
    std::optional<std::filesystem::path> path_file;
    // Looked at in order when `directory` holds neither file: those of an
    // installed copy after its own (configuration_directories()).
    std::vector<std::filesystem::path> further = {};
};
// The calculation case after the start-up: every field and scalar at its
// default, the path fields from the data-directory step, whose messages go to
// `messages`.
CalculationCase base_case(const DataDirectories& source, Messages& messages);

// The case that the windowed program calculates when it is started with
// `base` and the file as its Last_input.txt is recalled: the recall itself
// runs, with every box check, on boxes in memory (their messages are not
// shown: the recall sets each field back to the stored text after its check).
// Otherwise the reason in plain words. The file is read piece by piece and
// only up to the end of the stored record, so that neither memory nor time
// depends on what a huge file holds beyond it; `stopping`, when given, is
// asked between the pieces, and once it says yes the reading ends with the
// reason ItemReader::kReadingStopped.
Outcome<CalculationCase> read_case(const std::filesystem::path& file, const CalculationCase& base,
                                   const std::function<bool()>& stopping = nullptr);
// The same from text already read (the standard input's), whole.
Outcome<CalculationCase> read_case(std::string text, const CalculationCase& base,
                                   const std::function<bool()>& stopping = nullptr);

}  // namespace fsf::batch
