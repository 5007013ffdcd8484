// The file test used by the data-directory step.
#pragma once

#include <filesystem>

namespace Interface_to_ZIVIZ_O6_DLL {

// True when `file` can be opened for reading as a regular file. The file is
// opened and closed again at once without reading anything. A directory, a
// pipe or device, and a missing or locked file all give false. Shows nothing
// and never fails.
bool File_Exists(const std::filesystem::path& file) noexcept;

}  // namespace Interface_to_ZIVIZ_O6_DLL
