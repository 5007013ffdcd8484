// Whether the library of a batch can be loaded at all, asked before any case
// runs: a library that no worker can load would fail every case with the
// same reason, and the results file would hold nothing but that. The load is
// tried in a process of its own, the program started again with kProbeFlag,
// since a library's load may crash, hang or leave threads behind, none of
// which may happen to the batch itself.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fsf::batch {

// The first argument that starts the program as the probe; the channel
// follows it.
inline constexpr const char* kProbeFlag = "--library-probe";

// The reason why `library` (empty: the one beside the program or found by
// the system's search, as a worker finds it) cannot be loaded. Nothing when
// it can, and nothing when the probe could not tell: it could not be
// started, crashed or gave no answer within `limit`; the cases then meet the
// library as they would have.
std::optional<std::string> library_load_failure(const std::filesystem::path& program,
                                                const std::filesystem::path& library,
                                                std::chrono::milliseconds limit);

// The probe's side, on the channel that `channel` names: told the library,
// it loads it and answers whether that worked; never returns.
[[noreturn]] void probe_library(std::string_view channel, const std::filesystem::path& program_dir);

}  // namespace fsf::batch
