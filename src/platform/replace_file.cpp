// Both platforms: the steps of a replacement and their order. The system's
// calls for each step are in posix/ and win32/replace_file.cpp.
#include "replace_file.h"

#include <cerrno>
#include <utility>

#include "replace_file_parts.h"
#include "linked_process.h"

namespace fsf::platform {

namespace fs = std::filesystem;

using replacing::Failure;
using replacing::Place;

namespace {

// The name of a temporary file beside `target` that was free a moment ago;
// the exclusive create makes sure it is still free.
fs::path temporary_name(const fs::path& target, unsigned attempt) {
    fs::path name = target;
    name += "." + std::to_string(current_process_id()) + "." + std::to_string(attempt) + ".tmp";
    return name;
}

}  // namespace

struct FileReplacement::State {
    fs::path target;
    fs::path temporary;  // empty for a stream, and once it is put in place
    OwnedHandle file;
    std::uint32_t kept = 0;  // what the replaced file keeps, given at the close
    bool stream = false;
    bool done = false;
    bool rename_failed = false;      // every byte was out, only the rename failed
    std::optional<Failure> failure;  // the first, which every later call repeats

    ~State() {
        file.reset();
        if (!temporary.empty()) replacing::remove_file(temporary);
    }

    std::optional<std::string> fail(Failure f) {
        if (!failure) failure = std::move(f);
        file.reset();
        if (!temporary.empty()) replacing::remove_file(temporary);
        temporary.clear();
        return failure->reason;
    }

    // Why nothing more can be done, if so.
    std::optional<std::string> closed() const {
        if (failure) return failure->reason;
        if (done) return std::string("the file is already complete");
        return std::nullopt;
    }

    // Every byte on the disk and the file closed. A device or pipe has
    // nothing to flush to a disk.
    std::optional<std::string> finish_writing() {
        if (!stream) {
            if (auto failure = replacing::flush(file.get())) return fail(std::move(*failure));
        }
        if (!file.close()) return fail(replacing::last_failure());
        if (!stream) replacing::keep_on_close(temporary, kept);
        return std::nullopt;
    }
};

namespace {

std::variant<std::unique_ptr<FileReplacement::State>, Failure> start(const Place& place) {
    auto state = std::make_unique<FileReplacement::State>();
    state->target = place.target;
    state->stream = place.stream;
    if (place.stream) {
        auto opened = replacing::open_stream(place.target);
        if (auto* failure = std::get_if<Failure>(&opened)) return std::move(*failure);
        state->file = std::move(std::get<OwnedHandle>(opened));
        return state;
    }
    for (unsigned attempt = 0; !state->file && attempt < 100; ++attempt) {
        const fs::path name = temporary_name(place.target, attempt);
        auto made = replacing::create_new(name);
        if (auto* failure = std::get_if<Failure>(&made)) return std::move(*failure);
        state->file = std::move(std::get<OwnedHandle>(made));
        if (state->file) state->temporary = name;
    }
    if (!state->file) return replacing::errno_failure(EEXIST);
    if (place.exists) {
        // The replaced file keeps its permissions; a new one has those that
        // a direct create would give it.
        if (auto failure = replacing::keep_on_open(state->file.get(), place)) return *failure;
        state->kept = place.kept;
    }
    return state;
}

// The temporary in the target's place, or why not.
std::optional<Failure> put_in_place(FileReplacement::State& state) {
    if (state.finish_writing()) return state.failure;
    if (auto failure = replacing::move_into_place(state.temporary, state.target)) {
        // Every byte is in the temporary, which stays until it is kept
        // elsewhere or the replacement ends.
        state.rename_failed = true;
        state.failure = std::move(*failure);
        return state.failure;
    }
    state.temporary.clear();
    state.done = true;
    return std::nullopt;
}

}  // namespace

FileReplacement::FileReplacement(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileReplacement::FileReplacement(FileReplacement&&) noexcept = default;
FileReplacement& FileReplacement::operator=(FileReplacement&&) noexcept = default;
FileReplacement::~FileReplacement() = default;

std::variant<FileReplacement, std::string> FileReplacement::open(const fs::path& target,
                                                                 Streams streams) {
    auto place = replacing::find_place(target, streams);
    if (auto* failure = std::get_if<Failure>(&place)) return std::move(failure->reason);
    auto started = start(std::get<Place>(place));
    if (auto* failure = std::get_if<Failure>(&started)) return std::move(failure->reason);
    return FileReplacement(std::move(std::get<std::unique_ptr<State>>(started)));
}

bool FileReplacement::streaming() const { return state_ && state_->stream; }

const fs::path& FileReplacement::target() const {
    static const fs::path none;
    return state_ ? state_->target : none;
}

std::optional<std::string> FileReplacement::write(std::string_view bytes) {
    if (!state_) return std::string("no file is open");
    if (auto reason = state_->closed()) return reason;
    if (auto failure = replacing::write_all(state_->file.get(), bytes, state_->stream)) {
        return state_->fail(std::move(*failure));
    }
    return std::nullopt;
}

std::optional<std::string> FileReplacement::commit() {
    if (!state_) return std::string("no file is open");
    if (auto reason = state_->closed()) return reason;
    if (state_->stream) {
        if (auto reason = state_->finish_writing()) return reason;
        state_->done = true;
        return std::nullopt;
    }
    if (auto failure = put_in_place(*state_)) return failure->reason;
    return std::nullopt;
}

std::variant<fs::path, std::string> FileReplacement::keep_as_free_name(
    const std::function<fs::path(int)>& name, int tries) {
    if (!state_) return std::string("no file is open");
    const bool written = state_->rename_failed && !state_->temporary.empty();
    if (!written) {
        if (auto reason = state_->closed()) return *reason;
        if (auto reason = state_->finish_writing()) return *reason;
    }
    if (state_->stream) {
        state_->done = true;
        return fs::path();
    }
    for (int n = 1; n <= tries; ++n) {
        const fs::path kept = name(n);
        auto failure = replacing::move_to_free_name(state_->temporary, kept);
        if (failure && replacing::name_taken(failure->error)) continue;
        if (failure) return state_->fail(std::move(*failure)).value_or(std::string());
        state_->temporary.clear();
        state_->done = true;
        return kept;
    }
    return std::string("no free name was found beside it");
}

std::optional<std::string> replace_file(const fs::path& target, std::string_view contents) {
    auto found = replacing::find_place(target, Streams::refused);
    if (auto* failure = std::get_if<Failure>(&found)) return std::move(failure->reason);
    const Place& place = std::get<Place>(found);
    // A file that may not be written is refused, as opening it for writing
    // would be, although its directory would let it be replaced.
    if (place.exists) {
        if (auto reason = replacing::refused_for_writing(place)) return reason;
    }

    auto started = start(place);
    if (auto* failure = std::get_if<Failure>(&started)) {
        if (place.exists && replacing::for_want_of_permission(failure->error)) {
            return replacing::write_in_place(place.target, contents);
        }
        return std::move(failure->reason);
    }
    auto& state = *std::get<std::unique_ptr<FileReplacement::State>>(started);
    if (auto failure = replacing::write_all(state.file.get(), contents, false)) {
        return state.fail(std::move(*failure));
    }
    if (auto failure = put_in_place(state)) {
        if (place.exists && state.rename_failed &&
            replacing::for_want_of_permission(failure->error)) {
            return replacing::write_in_place(place.target, contents);
        }
        return failure->reason;
    }
    return std::nullopt;
}

}  // namespace fsf::platform
