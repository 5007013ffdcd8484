#include "file_exists.h"

#include "regular_file.h"

namespace Interface_to_ZIVIZ_O6_DLL {

bool File_Exists(const std::filesystem::path& file) noexcept {
    // Opened as every file that the program reads, and closed at once.
    return static_cast<bool>(fsf::platform::open_for_reading(file));
}

}  // namespace Interface_to_ZIVIZ_O6_DLL
