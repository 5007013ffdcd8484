#include "data_directories.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "calculation_library.h"
#include "file_exists.h"
#include "platform_text.h"
#include "startup.h"
#include "user_directories.h"

namespace fsf {

namespace {

constexpr std::string_view kFallbackDrive = "C";

// How much of a path a path field can hold; nothing beyond it is read.
std::size_t path_width() { return definition(Field::TOPO_PATH).width; }

// The keys are looked for in this order, and missing ones are reported in
// the same order.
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

// Collects what the step needs from one PATH.DAT item while it is being read.
// The item (upper-cased, spaces removed) is never held in full; only which
// keys it contains and the first characters after its first "=" are kept.
// Every key ends with "=", so a key occurs in the item exactly where an "="
// follows the key's letters.
class PathEntry : public ItemSink {
  public:
    void take(std::string_view piece) override {
        std::size_t i = 0;
        while (i < piece.size()) {
            if (!value_open()) {
                // Outside the value, only the letters just before each "="
                // matter.
                const std::size_t equals = piece.find('=', i);
                const std::size_t stop = equals == std::string_view::npos ? piece.size() : equals;
                remember(piece.substr(i, stop - i));
                if (equals == std::string_view::npos) return;
                at_equals();
                i = equals + 1;
                continue;
            }
            const char ch = upper_case(piece[i++]);
            if (ch == ' ') continue;
            value_ += ch;
            if (ch == '=') {
                at_equals();
            } else {
                push_behind(ch);
            }
        }
    }
    // Spaces are dropped from entries anyway, so there is nothing to keep.
    void take_blanks(std::uint64_t) override {}

    bool contains(const PathKey& key) const { return found_[index(key)]; }
    // The text after the first "=", as much as a path field can hold. A zero
    // byte in it becomes a space, as one from the library does.
    std::string value() const {
        std::string out = value_;
        blanks_for_zero_bytes(out);
        return out;
    }

  private:
    static constexpr std::size_t kLongestKey = 6;  // BORDER, MORPHO

    static char upper_case(char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch; }
    static std::size_t index(const PathKey& key) {
        return static_cast<std::size_t>(&key - kPathKeys.data());
    }
    // True while the characters after the first "=" are still being kept.
    bool value_open() const { return seen_equals_ && value_.size() < path_width(); }

    void at_equals() {
        for (const PathKey& key : kPathKeys) {
            const std::string_view letters = key.key.substr(0, key.key.size() - 1);
            if (std::string_view(behind_).ends_with(letters)) found_[index(key)] = true;
        }
        seen_equals_ = true;
        push_behind('=');
    }
    // Appends the last non-space characters of `run` to behind_.
    void remember(std::string_view run) {
        std::string last;
        for (std::size_t j = run.size(); j-- > 0 && last.size() < kLongestKey;) {
            if (run[j] != ' ') last.insert(last.begin(), upper_case(run[j]));
        }
        behind_ += last;
        if (behind_.size() > kLongestKey) behind_.erase(0, behind_.size() - kLongestKey);
    }
    void push_behind(char ch) {
        behind_ += ch;
        if (behind_.size() > kLongestKey) behind_.erase(0, 1);
    }

    std::string behind_;  // the last few characters read, enough to hold a key
    std::array<bool, kPathKeys.size()> found_{};
    bool seen_equals_ = false;
    std::string value_;
};

// The file's first `count` items, or nothing if it cannot be read or has
// fewer items. Nothing after them is read.
template <class Kept, class Take>
std::optional<std::vector<Kept>> read_items(const ConfigurationFiles& files,
                                            const std::filesystem::path& file, std::size_t count,
                                            Take take) {
    FileSource source = files.read(file);
    if (!source.opened()) return std::nullopt;
    ItemReader reader(source);
    std::vector<Kept> items;
    while (items.size() < count) {
        std::optional<Kept> item = take(reader);
        if (!item || !reader.reading()) return std::nullopt;
        items.push_back(std::move(*item));
    }
    return items;
}

// Puts each path field on drive `drive` by replacing the field's first
// character with it.
void put_on_drive(CalculationCase& c, std::string_view drive) {
    for (Field f : kPathFields) {
        std::string path(drive);
        path += std::string_view(c.get(f)).substr(1);
        c.set(f, path);
    }
}

// PATH.DAT names each directory in full. Keys and paths are upper-cased and
// stripped of every space, so that "topo = d:\my data" still finds its key.
void from_path_file(CalculationCase& c, const std::vector<PathEntry>& entries, Messages& messages) {
    std::vector<std::string_view> missing;
    for (const PathKey& key : kPathKeys) {
        bool found = false;
        for (const PathEntry& entry : entries) {
            if (!entry.contains(key)) continue;
            found = true;
            c.set(key.field, entry.value());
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
        [](const std::filesystem::path& file) { return FileSource::open(file); },
    };
    return files;
}

std::vector<std::filesystem::path> configuration_directories(const platform::FilePlaces& places,
                                                             bool loads_stand_in) {
    std::vector<std::filesystem::path> dirs{places.program_dir};
    if (!places.installed) return dirs;
    if (places.user_config) dirs.push_back(*places.user_config);
    if (loads_stand_in) dirs.push_back(places.program_dir / kStandInFolder);
    return dirs;
}

void data_directory_step(CalculationCase& c, const std::vector<std::filesystem::path>& dirs,
                         Messages& messages, const ConfigurationFiles& files) {
    const auto holds_one = [&](const std::filesystem::path& dir) {
        return files.exists(dir / kPathFileName) || files.exists(dir / kDriveFileName);
    };
    for (const std::filesystem::path& dir : dirs) {
        if (holds_one(dir)) {
            data_directory_step(c, dir, messages, files);
            return;
        }
    }
    data_directory_step(c, dirs.empty() ? std::filesystem::path() : dirs.front(), messages, files);
}

void data_directory_step(CalculationCase& c, const std::filesystem::path& dir, Messages& messages,
                         const ConfigurationFiles& files) {
    const std::filesystem::path path_file = dir / kPathFileName;
    const std::filesystem::path drive_file = dir / kDriveFileName;

    if (files.exists(path_file)) {
        auto items = read_items<PathEntry>(files, path_file, 3, [](ItemReader& reader) {
            PathEntry entry;
            return reader.next_into(entry) ? std::optional<PathEntry>(std::move(entry))
                                           : std::nullopt;
        });
        if (!items) {
            // The file disappeared or ended too early, so nothing was taken
            // from it.
            put_on_drive(c, kFallbackDrive);
            return;
        }
        from_path_file(c, *items, messages);
        return;
    }
    if (files.exists(drive_file)) {
        // The drive replaces the first character of a path field, so reading
        // more of the item than the field's width would be pointless.
        auto items = read_items<KeptItem>(files, drive_file, 1, [](ItemReader& reader) {
            return reader.next_kept(path_width());
        });
        // A first line without a drive would give paths like ":\TOPO", so it
        // is treated like an empty file.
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
