// The inputs of a batch: files in the Last_input.txt format, and directories
// of them. Each file becomes the calculation case the windowed program would
// calculate after recalling it as its previous input.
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
#include "regular_file.h"
#include "startup.h"

namespace fsf::batch {

// The three data-entry forms as boxes in memory, each wired to its real check
// just as the windowed program wires its text boxes. A box is created, empty,
// the first time it is used, as on a freshly loaded form.
class MemoryForms : public FormBoxes {
  public:
    MemoryForms(CalculationCase& c, Messages& messages);
    Box& box(DataForm form, ControlId name) override;

  private:
    CalculationCase& c_;
    Messages& messages_;
    std::map<std::pair<DataForm, ControlId>, std::unique_ptr<MemoryBox>> boxes_;
};

// The input name that means one case read from the standard input.
inline constexpr std::string_view kStandardInputName = "-";

struct BatchInput {
    // The case's name in the results: as it was given, but with "/" between
    // directory names on every system, so that the same relative names give
    // the same bytes on Linux and Windows.
    std::string name;
    std::filesystem::path file;
    std::string problem;  // set when the argument could not even be listed
    // The path relative to the input it was found in, which is just the file
    // name both for a file in a directory and for a file given directly.
    std::string relative;
    bool standard_input = false;  // the case is read from the standard input
};

struct InputList {
    std::vector<BatchInput> cases;
    std::vector<std::string> empty_directories;  // arguments that held no cases
    // Every argument that is a directory, including those from the list,
    // because a results file written into one would become a case of the
    // next run.
    std::vector<std::filesystem::path> directories;
    // Named inputs that do not exist, as they were given. They are reported
    // because a batch without them would test less than it was asked to.
    std::vector<std::string> missing;
};

// Lists the arguments in order, then the lines of `more_names`, each line
// being a name just like an argument (except that a line "-" names a file
// called "-"). A directory stands for its regular files in name order. It is
// not searched recursively, and names beginning with "." (editors' and tools'
// hidden files) and the list of cases that `make` wrote beside them (see
// case_manifest.h) are skipped. The argument "-" is the case on the standard
// input.
InputList list_inputs(const std::vector<std::string>& arguments,
                      std::istream* more_names = nullptr);

// A name as the case column writes it: on a system whose paths may use "\",
// every "\" becomes "/"; elsewhere the name is unchanged.
std::string case_name(std::string_view text);

// Where the three path fields come from: the data-directory step run on a
// directory (with PATH.DAT or DRIVE.DAT in it), or a file in PATH.DAT format.
struct DataDirectories {
    std::filesystem::path directory;
    std::optional<std::filesystem::path> path_file;
    // Searched in order when `directory` holds neither file: for an installed
    // copy, these are the directories after its own (configuration_directories()).
    std::vector<std::filesystem::path> further = {};
};
// The calculation case as it is after start-up: every field and scalar at its
// default, and the path fields from the data-directory step, whose messages go
// to `messages`.
CalculationCase base_case(const DataDirectories& source, Messages& messages);

// The case the windowed program would calculate if started with `base` and
// then given the file as its Last_input.txt to recall, or else the reason in
// plain words. The real recall runs, with every box check, on boxes in memory;
// their messages are not shown, because the recall sets each field back to
// the stored value after its check anyway. The file is read piece by piece,
// and only up to the end of the stored record, so that memory and time do not
// depend on whatever a huge file holds beyond it. `stopping`, if given, is
// called between pieces; once it returns true, reading ends with the reason
// ItemReader::kReadingStopped.
Outcome<CalculationCase> read_case(const std::filesystem::path& file, const CalculationCase& base,
                                   const std::function<bool()>& stopping = nullptr);
// The same, from text already read in full (the standard input's).
Outcome<CalculationCase> read_case(std::string text, const CalculationCase& base,
                                   const std::function<bool()>& stopping = nullptr);

// Why a file the batch reads could not be opened, as its messages say it:
// "there is no such file", "it is not a file", or the system's words.
std::string not_opened_text(const platform::NotOpened& reason);

}  // namespace fsf::batch
