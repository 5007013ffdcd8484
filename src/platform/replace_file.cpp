// The steps of a file replacement and their order, shared by both platforms.
// The system calls for each step are in posix/ and win32/replace_file.cpp.
#include "replace_file.h"

#include <cerrno>
#include <optional>
#include <utility>

#include "linked_process.h"
#include "replace_file_parts.h"

namespace fsf::platform {

namespace fs = std::filesystem;

using replacing::Place;
using replacing::Step;
using replacing::SystemFailure;

namespace {

// The name of a temporary file beside `target` that was free a moment ago;
// the exclusive create then makes sure it still is.
fs::path temporary_name(const fs::path& target, unsigned attempt) {
    fs::path name = target;
    name += "." + std::to_string(current_process_id()) + "." + std::to_string(attempt) + ".tmp";
    return name;
}

// A step's failure as callers of a replacement see it: only its message.
Failure words_of(const SystemFailure& failure) { return Failure{failure.reason}; }

}  // namespace

struct FileReplacement::State {
    fs::path target;
    fs::path temporary;  // empty for a stream, and once it has been moved into place
    OwnedHandle file;
    std::uint32_t kept = 0;  // inherited from the replaced file, applied on close
    bool stream = false;
    bool done = false;
    bool rename_failed = false;            // all bytes were written; only the rename failed
    std::optional<SystemFailure> failure;  // the first failure, repeated by every later call

    ~State() {
        file.reset();
        if (!temporary.empty()) replacing::remove_file(temporary);
    }

    Step fail(SystemFailure f) {
        if (!failure) failure = std::move(f);
        file.reset();
        if (!temporary.empty()) replacing::remove_file(temporary);
        temporary.clear();
        return *failure;
    }

    // Fails with the reason if nothing more can be done.
    Outcome<> closed() const {
        if (failure) return words_of(*failure);
        if (done) return Failure{"the file is already complete"};
        return {};
    }

    // Flushes every byte to disk and closes the file. A device or pipe has
    // nothing to flush.
    Step finish_writing() {
        if (!stream) {
            if (auto flushed = replacing::flush(file.get()); !flushed) {
                return fail(flushed.failure());
            }
        }
        if (!file.close()) return fail(replacing::last_failure());
        if (!stream) replacing::keep_on_close(temporary, kept);
        return {};
    }
};

namespace {

Outcome<std::unique_ptr<FileReplacement::State>, SystemFailure> start(const Place& place) {
    auto state = std::make_unique<FileReplacement::State>();
    state->target = place.target;
    state->stream = place.stream;
    if (place.stream) {
        auto opened = replacing::open_stream(place.target);
        if (!opened) return opened.failure();
        state->file = *std::move(opened);
        return state;
    }
    for (unsigned attempt = 0; !state->file && attempt < 100; ++attempt) {
        const fs::path name = temporary_name(place.target, attempt);
        auto made = replacing::create_new(name);
        if (!made) return made.failure();
        state->file = *std::move(made);
        if (state->file) state->temporary = name;
    }
    if (!state->file) return replacing::errno_failure(EEXIST);
    if (place.exists) {
        // The replacement keeps the old file's permissions; a new file gets
        // those a direct create would give it.
        if (auto kept = replacing::keep_on_open(state->file.get(), place); !kept) {
            return kept.failure();
        }
        state->kept = place.kept;
    }
    return state;
}

// Moves the temporary into the target's place, or says why it could not.
Step put_in_place(FileReplacement::State& state) {
    if (auto finished = state.finish_writing(); !finished) return finished;
    if (auto moved = replacing::move_into_place(state.temporary, state.target); !moved) {
        // Every byte is in the temporary, which stays until it is kept under
        // another name or the replacement is destroyed.
        state.rename_failed = true;
        state.failure = moved.failure();
        return moved;
    }
    state.temporary.clear();
    state.done = true;
    return {};
}

}  // namespace

FileReplacement::FileReplacement(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileReplacement::FileReplacement(FileReplacement&&) noexcept = default;
FileReplacement& FileReplacement::operator=(FileReplacement&&) noexcept = default;
FileReplacement::~FileReplacement() = default;

Outcome<FileReplacement> FileReplacement::open(const fs::path& target, Streams streams) {
    auto place = replacing::find_place(target, streams);
    if (!place) return words_of(place.failure());
    auto started = start(*place);
    if (!started) return words_of(started.failure());
    return FileReplacement(*std::move(started));
}

bool FileReplacement::streaming() const { return state_ && state_->stream; }

const fs::path& FileReplacement::target() const {
    static const fs::path none;
    return state_ ? state_->target : none;
}

Outcome<> FileReplacement::write(std::string_view bytes) {
    if (!state_) return Failure{"no file is open"};
    if (auto open = state_->closed(); !open) return open;
    if (auto written = replacing::write_all(state_->file.get(), bytes, state_->stream); !written) {
        return words_of(state_->fail(written.failure()).failure());
    }
    return {};
}

Outcome<> FileReplacement::commit() {
    if (!state_) return Failure{"no file is open"};
    if (auto open = state_->closed(); !open) return open;
    if (state_->stream) {
        if (auto finished = state_->finish_writing(); !finished) {
            return words_of(finished.failure());
        }
        state_->done = true;
        return {};
    }
    if (auto placed = put_in_place(*state_); !placed) return words_of(placed.failure());
    return {};
}

Outcome<fs::path> FileReplacement::keep_as_free_name(const std::function<fs::path(int)>& name,
                                                     int tries) {
    if (!state_) return Failure{"no file is open"};
    const bool written = state_->rename_failed && !state_->temporary.empty();
    if (!written) {
        if (auto open = state_->closed(); !open) return open.failure();
        if (auto finished = state_->finish_writing(); !finished) {
            return words_of(finished.failure());
        }
    }
    if (state_->stream) {
        state_->done = true;
        return fs::path();
    }
    for (int n = 1; n <= tries; ++n) {
        const fs::path kept = name(n);
        auto moved = replacing::move_to_free_name(state_->temporary, kept);
        if (!moved && replacing::name_taken(moved.failure().error)) continue;
        if (!moved) return words_of(state_->fail(moved.failure()).failure());
        state_->temporary.clear();
        state_->done = true;
        return kept;
    }
    return Failure{"no free name was found beside it"};
}

Outcome<> replace_file(const fs::path& target, std::string_view contents) {
    auto found = replacing::find_place(target, Streams::refused);
    if (!found) return words_of(found.failure());
    const Place& place = *found;
    // Refuse a read-only file, as opening it for writing would, even though
    // its directory would allow replacing it.
    if (place.exists) {
        if (auto writable = replacing::may_be_written(place); !writable) return writable;
    }

    auto started = start(place);
    if (!started) {
        if (place.exists && replacing::for_want_of_permission(started.failure().error)) {
            return replacing::write_in_place(place.target, contents);
        }
        return words_of(started.failure());
    }
    auto& state = **started;
    if (auto written = replacing::write_all(state.file.get(), contents, false); !written) {
        return words_of(state.fail(written.failure()).failure());
    }
    if (auto placed = put_in_place(state); !placed) {
        if (place.exists && state.rename_failed &&
            replacing::for_want_of_permission(placed.failure().error)) {
            return replacing::write_in_place(place.target, contents);
        }
        return words_of(placed.failure());
    }
    return {};
}

}  // namespace fsf::platform
