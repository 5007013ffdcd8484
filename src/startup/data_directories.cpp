#include "data_directories.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "file_exists.h"
#include "startup.h"

namespace fsf {

namespace {

constexpr std::string_view kFallbackDrive = "C";

// Looked for in this order; a missing key is reported in the same order.
struct PathKey {
    std::string_view key;
    Field field;
    std::string_view missing_message;
};
constexpr std::array<PathKey, 3> kPathKeys{{
    {"BORDER=", Field::BORDER_PATH, kBorderEntryMissing},
    {"TOPO=", Field::TOPO_PATH, kTopoEntryMissing},
    {"MORPHO=", Field::MORPHO_PATH, kMorphoEntryMissing},
}};

// The first `count` items of the file, or nothing when it cannot be read or
// ends before them.
std::optional<std::vector<Item>> read_items(const ConfigurationFiles& files,
                                            const std::filesystem::path& file, std::size_t count) {
    FileBytes content = files.read(file);
    if (!content.ok()) return std::nullopt;
    return first_items(content.bytes, count);
}

// Each path field on drive `drive`: the text replaces the field's first
// character.
void put_on_drive(CalculationCase& c, std::string_view drive) {
    for (Field f : kPathFields) {
        std::string path(drive);
        path += std::string_view(c.get(f)).substr(1);
        c.set(f, path);
    }
}

// PATH.DAT names each directory in full. Keys and paths are taken upper-cased
// and without any blank, so that "topo = d:\my data" finds its key.
void from_path_file(CalculationCase& c, const std::vector<Item>& items, Messages& messages) {
    std::vector<std::string> entries;
    for (const Item& item : items) {
        std::string entry = upper_cased(item.text);
        std::erase(entry, ' ');
        entries.push_back(std::move(entry));
    }
    std::vector<std::string_view> missing;
    for (const PathKey& key : kPathKeys) {
        bool found = false;
        for (const std::string& entry : entries) {
            if (entry.find(key.key) == std::string::npos) continue;
            found = true;
            c.set(key.field, std::string_view(entry).substr(entry.find('=') + 1));
        }
        if (!found) missing.push_back(key.missing_message);
    }
    for (std::string_view message : missing) messages.show(message);
}

}  // namespace

const ConfigurationFiles& file_system_files() {
    static const ConfigurationFiles files{
        [](const std::filesystem::path& file) {
            return Interface_to_ZIVIZ_O6_DLL::File_Exists(file);
        },
        [](const std::filesystem::path& file) { return read_file_bytes(file); },
    };
    return files;
}

void data_directory_step(CalculationCase& c, const std::filesystem::path& program_dir,
                         Messages& messages, const ConfigurationFiles& files) {
    const std::filesystem::path path_file = program_dir / kPathFileName;
    const std::filesystem::path drive_file = program_dir / kDriveFileName;

    if (files.exists(path_file)) {
        std::optional<std::vector<Item>> items = read_items(files, path_file, 3);
        if (!items) {
            // The file went away or ends too early: nothing was taken from it.
            put_on_drive(c, kFallbackDrive);
            return;
        }
        from_path_file(c, *items, messages);
        return;
    }
    if (files.exists(drive_file)) {
        std::optional<std::vector<Item>> items = read_items(files, drive_file, 1);
        // A first line without a drive would leave paths like ":\TOPO";
        // it is treated as the empty file it amounts to.
        if (!items || items->front().text.empty()) {
            put_on_drive(c, kFallbackDrive);
            return;
        }
        put_on_drive(c, items->front().text);
        return;
    }
    messages.show(kNoDirectoryFile);
}

void data_directory_step(CalculationCase& c, const std::filesystem::path& program_dir,
                         Messages& messages) {
    data_directory_step(c, program_dir, messages, file_system_files());
}

}  // namespace fsf
