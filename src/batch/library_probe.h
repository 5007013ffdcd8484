// Whether the library of a batch can be loaded at all, asked before any case
// runs: a library that no worker can load would fail every case with the
// same reason, and the results file would hold nothing but that. The load is
// tried in a process of its own, the program started again with kProbeFlag,
// since a library's load may crash, hang or leave threads behind, none of
// which may happen to the batch itself.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "outcome.h"

namespace fsf::batch {

// The first argument that starts the program as the probe; the channel
// follows it.
inline constexpr const char* kProbeFlag = "--library-probe";

// Whether `library` (empty: the one beside the program or found by the
// system's search, as a worker finds it) can be loaded, or the reason it
// cannot. A probe that cannot tell (it could not be started, crashed or gave
// no answer within `limit`) counts as a load that works: the cases then meet
// the library as they would have.
Outcome<> library_loads(const std::filesystem::path& program, const std::filesystem::path& library,
                        std::chrono::milliseconds limit);

// The probe's side, on the channel that `channel` names: told the library,
// it loads it and answers whether that worked; never returns.
[[noreturn]] void probe_library(std::string_view channel, const std::filesystem::path& program_dir);

}  // namespace fsf::batch
