#include "batch_inputs.h"

#include <algorithm>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "box_checks.h"
#include "case_manifest.h"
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

// Swallows the box checks' warnings during a recall. The windowed program
// shows them one by one, but in the batch there is nobody to press OK.
class QuietMessages : public Messages {
  public:
    void show(std::string_view) override {}
};

bool hidden(const fs::path& name) {
    const auto& text = name.native();
    return !text.empty() && text.front() == '.';
}

}  // namespace

MemoryForms::MemoryForms(CalculationCase& c, Messages& messages) : c_(c), messages_(messages) {}

Box& MemoryForms::box(DataForm form, ControlId name) {
    auto key = std::make_pair(form, name);
    auto it = boxes_.find(key);
    if (it == boxes_.end()) {
        auto b = std::make_unique<MemoryBox>(box_check(form, name, c_, messages_));
        it = boxes_.emplace(std::move(key), std::move(b)).first;
    }
    return *it->second;
}

std::string case_name(std::string_view text) {
    std::string name(text);
    if constexpr (fs::path::preferred_separator == '\\') {
        std::replace(name.begin(), name.end(), '\\', '/');
    }
    return name;
}

namespace {

// Adds the cases of a directory: its regular files in name order, skipping
// hidden files and the list that `make` wrote beside the cases, which is not
// a case itself.
void add_directory(InputList& out, const std::string& argument, const fs::path& path,
                   const std::string& name) {
    out.directories.push_back(path);
    std::vector<fs::path> files;
    std::error_code ec;
    fs::directory_iterator it(path, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path file = it->path().filename();
        if (hidden(file)) continue;
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        if (is_case_manifest(it->path())) continue;
        files.push_back(file);
    }
    if (ec) {
        out.cases.push_back({name, path, "the directory cannot be read: " + ec.message(),
                             path_text(path.filename())});
        return;
    }
    if (files.empty()) out.empty_directories.push_back(argument);
    std::sort(files.begin(), files.end());
    // Put one "/" between the directory as given and each file name, unless
    // it already ends in one (or, on Windows, names a drive's current
    // directory, such as "C:").
    const bool ends_open = !name.empty() && name.back() != '/' &&
                           !(fs::path::preferred_separator == '\\' && name.back() == ':');
    const std::string prefix = ends_open ? name + "/" : name;
    for (const fs::path& file : files) {
        const std::string file_name = path_text(file);
        out.cases.push_back({prefix + file_name, path / file, {}, file_name});
    }
}

// Adds a file or directory named on the command line or in the input list.
void add_input(InputList& out, const std::string& argument) {
    const fs::path path = path_from_text(argument);
    const std::string name = case_name(argument);
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        add_directory(out, argument, path, name);
        return;
    }
    std::error_code missing;
    if (!fs::exists(path, missing) && !missing) {
        out.missing.push_back(argument);
        return;
    }
    out.cases.push_back({name, path, {}, path_text(path.filename())});
}

}  // namespace

InputList list_inputs(const std::vector<std::string>& arguments, std::istream* more_names) {
    InputList out;
    for (const std::string& argument : arguments) {
        if (argument == kStandardInputName) {
            BatchInput input{argument, {}, {}, argument};
            input.standard_input = true;
            out.cases.push_back(std::move(input));
            continue;
        }
        add_input(out, argument);
    }
    if (more_names) {
        for (std::string line; std::getline(*more_names, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) add_input(out, line);
        }
    }
    return out;
}

CalculationCase base_case(const DataDirectories& source, Messages& messages) {
    CalculationCase c;
    if (!source.path_file) {
        std::vector<fs::path> dirs{source.directory};
        dirs.insert(dirs.end(), source.further.begin(), source.further.end());
        data_directory_step(c, dirs, messages, file_system_files());
        return c;
    }
    // The step normally looks for PATH.DAT; here the named file stands in for
    // it, and DRIVE.DAT is not consulted.
    const fs::path named = *source.path_file;
    ConfigurationFiles files{
        [named](const fs::path& p) {
            return p.filename() == kPathFileName && Interface_to_ZIVIZ_O6_DLL::File_Exists(named);
        },
        // Read piece by piece, as the step reads PATH.DAT, so that however
        // large the file is, only what its items need is held in memory.
        [named](const fs::path& p) {
            if (p.filename() == kPathFileName) return FileSource::open(named);
            return FileSource(platform::NotOpened{platform::NotOpened::Why::missing, {}});
        },
    };
    data_directory_step(c, fs::path(), messages, files);
    return c;
}

namespace {

Outcome<CalculationCase> read_case_from(FileSource source, const CalculationCase& base,
                                        const std::function<bool()>& stopping) {
    if (const auto& opened = source.opened(); !opened) {
        const platform::NotOpened& why = opened.failure();
        const bool unreadable = why.why == platform::NotOpened::Why::unreadable;
        return Failure{(unreadable ? "it cannot be read: " : "") + not_opened_text(why)};
    }
    ItemReader reader(source);
    if (stopping) reader.stop_when(stopping);
    Outcome<StoredInput> read = read_stored_input(reader);
    if (!reader.reading()) return Failure{"it cannot be read: " + reason_of(reader.reading())};
    if (!read) return Failure{"it cannot be used: " + reason_of(read)};

    // Recall from the stored input already in memory. Rereading the file
    // would add nothing, and writing a copy for every case would cost more
    // than all the rest of the batch's work on the case.
    CalculationCase c = base;
    QuietMessages quiet;
    MemoryForms forms(c, quiet);
    // Leave the receiver form as the start-up does, with "Y" in the D_YN box.
    c.D_YN = 0;
    forms.box(DataForm::In_4, ControlId::D_YN).set_text("Y");
    recall_stored_input(c, *read, forms);
    return c;
}

}  // namespace

Outcome<CalculationCase> read_case(const fs::path& file, const CalculationCase& base,
                                   const std::function<bool()>& stopping) {
    // Read as the windowed program reads its Last_input.txt: a piece at a
    // time, and no further than the stored record.
    return read_case_from(FileSource::open(file), base, stopping);
}

std::string not_opened_text(const platform::NotOpened& reason) {
    switch (reason.why) {
        case platform::NotOpened::Why::missing:
            return "there is no such file";
        case platform::NotOpened::Why::not_a_file:
            return "it is not a file";
        case platform::NotOpened::Why::unreadable:
            break;
    }
    return reason.reason;
}

Outcome<CalculationCase> read_case(std::string text, const CalculationCase& base,
                                   const std::function<bool()>& stopping) {
    return read_case_from(FileSource(FileBytes(std::move(text))), base, stopping);
}

}  // namespace fsf::batch
