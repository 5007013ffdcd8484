// Checks, before any case runs, whether the batch's library can be loaded at
// all. A library that no worker can load would fail every case with the same
// reason, and the results file would hold nothing else. The load is tried in
// a separate process (the program started again with kProbeFlag), because
// loading a library may crash, hang or leave threads behind, none of which
// may happen to the batch itself.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "outcome.h"

namespace fsf::batch {

// The first argument that starts the program as the probe; the channel's
// name follows it.
inline constexpr const char* kProbeFlag = "--library-probe";

// Whether `library` can be loaded, or the reason it cannot. An empty
// `library` means the one a worker would find: beside the program or by the
// system's search. If the probe cannot tell (it could not be started,
// crashed, or gave no answer within `limit`), the load counts as working, and
// the cases then run against the library as they would have anyway.
Outcome<> library_loads(const std::filesystem::path& program, const std::filesystem::path& library,
                        std::chrono::milliseconds limit);

// The probe's side, on the channel named by `channel`: it receives the
// library, loads it and answers whether that worked. Never returns.
[[noreturn]] void probe_library(std::string_view channel, const std::filesystem::path& program_dir);

}  // namespace fsf::batch
