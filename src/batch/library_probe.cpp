#include "library_probe.h"

#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "calculation_library.h"
#include "case_server.h"
#include "linked_process.h"

namespace fsf::batch {

namespace {

std::optional<Message> next_message(std::string& inbox,
                                    const std::function<bool(std::string&)>& receive) {
    for (;;) {
        Taken taken = take_message(inbox);
        if (taken && *taken) return *taken;
        if (!taken || !receive(inbox)) return std::nullopt;
    }
}

}  // namespace

Outcome<> library_loads(const std::filesystem::path& program, const std::filesystem::path& library,
                        std::chrono::milliseconds limit) {
    auto started = platform::ChildProcess::start(program, {kProbeFlag});
    if (!started) return {};
    platform::ChildProcess& probe = **started;
    ServerSettings settings;
    settings.library = library;
    // The probe writes nothing, but the settings need a directory anyway.
    settings.scratch_dir = program.parent_path();
    probe.send(message_bytes({Message::Kind::settings, 0, settings_body(settings)}));

    // A load that hangs is stopped after the same time limit as a case.
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::thread guard([&] {
        std::unique_lock lock(mutex);
        if (!answered.wait_for(lock, limit, [&] { return done; })) probe.end_tree();
    });
    std::string inbox;
    std::optional<Message> answer =
        next_message(inbox, [&](std::string& into) { return probe.receive(into); });
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    answered.notify_all();
    guard.join();
    // End whatever the library started while loading, along with the probe.
    probe.end_tree();
    probe.wait();
    if (answer && answer->kind == Message::Kind::failure) return Failure{answer->body};
    return {};
}

void probe_library(std::string_view channel_text, const std::filesystem::path& program_dir) {
    auto taken = platform::ParentChannel::take(channel_text);
    if (!taken) {
        std::cerr << "the library probe's channel: " << reason_of(taken) << "\n";
        platform::end_this_process_now(2);
    }
    platform::ParentChannel& channel = *taken;
    channel.end_with_parent();
    std::string inbox;
    std::optional<Message> first =
        next_message(inbox, [&](std::string& in) { return channel.receive(in); });
    std::optional<ServerSettings> settings;
    if (first && first->kind == Message::Kind::settings) settings = settings_from_body(first->body);
    if (!settings) platform::end_this_process_now(2);
    // Find the library the same way a worker does.
    std::error_code ec;
    SharedLibrary library =
        settings->library.empty()
            ? SharedLibrary::beside_program(std::filesystem::absolute(program_dir, ec))
            : SharedLibrary::at_path(settings->library);
    const Outcome<> loaded = library.load();
    (void)channel.send(message_bytes(loaded ? Message{Message::Kind::ready, 0, {}}
                                            : Message{Message::Kind::failure, 0, reason_of(loaded)}));
    // Exit without running the library's unload or exit handlers; they have
    // nothing to do with whether it loads.
    platform::end_this_process_now(0);
}

}  // namespace fsf::batch
