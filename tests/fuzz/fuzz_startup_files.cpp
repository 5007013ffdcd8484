// The item reader and the three file readers on arbitrary bytes: PATH.DAT
// and DRIVE.DAT through the data-directory step, Last_input.txt through the
// reader of the stored input. No fault, items never longer than the bytes,
// every path field 63 characters, at most the three messages of missing keys.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data_directories.h"
#include "item_reader.h"
#include "previous_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fsf::ItemReader reader(bytes);
    std::size_t count = 0, total = 0;
    while (auto item = reader.next()) {
        if (++count > size + 1) std::abort();
        total += item->text.size();
        if (total > size) std::abort();
    }
    fsf::Outcome<fsf::StoredInput> read = fsf::read_stored_input(bytes);
    if (!read && fsf::reason_of(read).empty()) std::abort();
    if (read && read->record.size() != 185) std::abort();

    for (int which = 0; which < 2; ++which) {
        fsf::ConfigurationFiles files{
            [which](const std::filesystem::path& f) {
                return (f.filename() == fsf::kPathFileName) == (which == 0);
            },
            [bytes](const std::filesystem::path&) { return fsf::FileBytes(std::string(bytes)); }};
        fsf::CalculationCase c;
        fsf::RecordingMessages m;
        fsf::data_directory_step(c, "/p", m, files);
        for (fsf::Field f : fsf::kPathFields)
            if (c.get(f).size() != 63) std::abort();
        if (m.texts.size() > 3) std::abort();
    }
    return 0;
}
