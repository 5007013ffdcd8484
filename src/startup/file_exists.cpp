#include "file_exists.h"

#include "regular_file.h"

namespace Interface_to_ZIVIZ_O6_DLL {

bool File_Exists(const std::filesystem::path& file) noexcept {
    // Open it the same way the program opens every file it reads, then close
    // it at once.
    return static_cast<bool>(fsf::platform::open_for_reading(file));
}

}  // namespace Interface_to_ZIVIZ_O6_DLL
