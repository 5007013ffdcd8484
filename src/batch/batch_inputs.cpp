#include "batch_inputs.h"

#include <algorithm>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "box_checks.h"
#include "data_directories.h"
#include "file_exists.h"
#include "item_reader.h"
#include "last_input_file.h"
#include "platform_text.h"
#include "previous_input.h"
#include "startup.h"

namespace fsf::batch {

namespace fs = std::filesystem;

namespace {

// The three data-entry forms as boxes in memory, each wired to its real check
// as the windowed program wires its text boxes; a form's box comes into being
// when it is first reached, empty, as on a freshly loaded form.
class MemoryForms : public FormBoxes {
  public:
    MemoryForms(CalculationCase& c, Messages& messages) : c_(c), messages_(messages) {}

    Box& box(DataForm form, std::string_view name) override {
        auto key = std::make_pair(form, std::string(name));
        auto it = boxes_.find(key);
        if (it == boxes_.end()) {
            auto b = std::make_unique<MemoryBox>(box_check(form, name, c_, messages_));
            it = boxes_.emplace(std::move(key), std::move(b)).first;
        }
        return *it->second;
    }

  private:
    CalculationCase& c_;
    Messages& messages_;
    std::map<std::pair<DataForm, std::string>, std::unique_ptr<MemoryBox>> boxes_;
};

// The warnings of the box checks during a recall: the windowed program shows
// them one by one, the batch has nobody to press OK. The last one is kept in
// case the recall refuses the file after all.
class QuietMessages : public Messages {
  public:
    void show(std::string_view text) override { last = std::string(text); }
    std::string last;
};

bool hidden(const fs::path& name) {
    const auto& text = name.native();
    return !text.empty() && text.front() == '.';
}

}  // namespace

std::vector<BatchInput> list_inputs(const std::vector<std::string>& arguments) {
    std::vector<BatchInput> out;
    for (const std::string& argument : arguments) {
        const fs::path path = path_from_text(argument);
        std::error_code ec;
        if (!fs::is_directory(path, ec)) {
            out.push_back({argument, path, {}});
            continue;
        }
        std::vector<fs::path> files;
        fs::directory_iterator it(path, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const fs::path name = it->path().filename();
            if (hidden(name)) continue;
            std::error_code kind;
            if (it->is_regular_file(kind)) files.push_back(name);
        }
        if (ec) {
            out.push_back({argument, path, "the directory cannot be read: " + ec.message()});
            continue;
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& name : files) {
            fs::path file = path / name;
            out.push_back({path_text(file), file, {}});
        }
    }
    return out;
}

CalculationCase base_case(const DataDirectories& source, Messages& messages) {
    CalculationCase c;
    if (!source.path_file) {
        data_directory_step(c, source.directory, messages, file_system_files());
        return c;
    }
    // The step looks for PATH.DAT; the named file takes its place, and
    // DRIVE.DAT is not consulted.
    const fs::path named = *source.path_file;
    ConfigurationFiles files{
        [named](const fs::path& p) {
            return p.filename() == kPathFileName && Interface_to_ZIVIZ_O6_DLL::File_Exists(named);
        },
        [named](const fs::path& p) {
            if (p.filename() == kPathFileName) return read_file_bytes(named);
            FileBytes none;
            none.problem = FileBytes::Problem::Missing;
            return none;
        },
    };
    data_directory_step(c, fs::path(), messages, files);
    return c;
}

std::variant<CalculationCase, std::string> read_case(const fs::path& file,
                                                     const CalculationCase& base,
                                                     const fs::path& recall_dir) {
    FileBytes content = read_file_bytes(file);
    switch (content.problem) {
        case FileBytes::Problem::None:
            break;
        case FileBytes::Problem::Missing:
            return std::string("there is no such file");
        case FileBytes::Problem::NotAFile:
            return std::string("it is not a file");
        case FileBytes::Problem::Unreadable:
            return "it cannot be read: " + content.reason;
    }
    // Looked at here first, so that the reason names what is wrong with this
    // file rather than with the copy the recall reads.
    ReadInput read = read_stored_input(content.bytes);
    if (!read.input) return "it cannot be used: " + read.problem;

    if (auto failure = write_last_input(recall_dir / kLastInputFileName, content.bytes)) {
        return *failure;
    }
    CalculationCase c = base;
    QuietMessages quiet;
    MemoryForms forms(c, quiet);
    // As the start-up leaves the receiver form: "Y" in the D_YN box.
    c.D_YN = 0;
    forms.box(DataForm::In_4, "D_YN").set_text("Y");
    if (!recall_previous_input(c, recall_dir, forms, quiet)) return quiet.last;
    return c;
}

}  // namespace fsf::batch
