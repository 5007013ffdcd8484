#include "file_exists.h"

#include <variant>

#include "regular_file.h"

namespace Interface_to_ZIVIZ_O6_DLL {

bool File_Exists(const std::filesystem::path& file) noexcept {
    // Opened as every file that the program reads, and closed at once.
    return std::holds_alternative<fsf::platform::OwnedHandle>(
        fsf::platform::open_for_reading(file));
}

}  // namespace Interface_to_ZIVIZ_O6_DLL
