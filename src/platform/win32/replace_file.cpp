#include "replace_file.h"

#include <windows.h>

#include <cerrno>
#include <utility>

#include "error_text.h"
#include "owned_handle.h"
#include "regular_file.h"

namespace fsf::platform {

namespace fs = std::filesystem;

namespace {

// A failure and where it came from: `error` is the system's code, 0 where
// the reason is the program's own.
struct Failure {
    std::string reason;
    DWORD error = 0;
};

Failure failure_of(DWORD code) { return {file_error_text(code), code}; }

Failure failure_errno(int error) { return {errno_text(error), 0}; }

Failure last_failure() { return failure_of(GetLastError()); }

// A directory that takes no new file, or a file that may not be replaced.
bool for_want_of_permission(DWORD code) { return code == ERROR_ACCESS_DENIED; }

// What the file's attributes keep besides its access list, carried over to
// the file that takes its place.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct Place {
    fs::path target;
    bool stream = false;
    bool exists = false;
    DWORD attributes = 0;
};

// The name at which a symbolic link ends, so that the file there is replaced
// and the link stays; the name itself where it is no link.
fs::path end_of_links(const fs::path& file, HANDLE opened) {
    const DWORD own = GetFileAttributesW(file.c_str());
    if (own == INVALID_FILE_ATTRIBUTES || !(own & FILE_ATTRIBUTE_REPARSE_POINT)) return file;
    std::wstring end(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetFinalPathNameByHandleW(opened, end.data(), static_cast<DWORD>(end.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return file;
        if (n < end.size()) {
            end.resize(n);
            return fs::path(end);
        }
        end.resize(n);
    }
}

std::variant<Place, Failure> find_place(const fs::path& file, Streams streams) {
    auto device = [&]() -> std::variant<Place, Failure> {
        if (streams == Streams::refused) return Failure{kNotARegularFile, 0};
        return Place{file, true, false, 0};
    };
    // A device's name first: opening a pipe to look at it would take it.
    if (file_kind(file) == FileKind::other) return device();
    // Opened for its attributes only: a directory too, and through a link.
    OwnedHandle probe(CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (probe) {
        const DWORD type = GetFileType(probe.get());
        if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return device();
        if (type != FILE_TYPE_DISK) return Failure{kNotARegularFile, 0};
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(probe.get(), &info)) return last_failure();
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return failure_errno(EISDIR);
        return Place{end_of_links(file, probe.get()), false, true, info.dwFileAttributes};
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Place{file, false, false, 0};
    // Some files refuse even a look at their attributes through a handle
    // (one held open without sharing); their directory still tells them.
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return failure_of(error);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return failure_errno(EISDIR);
    return Place{file, false, true, attributes};
}

fs::path temporary_name(const fs::path& target, unsigned attempt) {
    fs::path name = target;
    name +=
        L"." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(attempt) + L".tmp";
    return name;
}

// A device or pipe opened to be written into; the open does not wait for a
// pipe's other end, it fails when there is none.
std::variant<OwnedHandle, Failure> open_stream(const fs::path& file) {
    OwnedHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    if (!handle) return last_failure();
    const DWORD type = GetFileType(handle.get());
    if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) return Failure{kNotARegularFile, 0};
    return handle;
}

std::optional<Failure> write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD piece =
            bytes.size() > 0x100000 ? DWORD{0x100000} : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), piece, &written, nullptr)) return last_failure();
        if (written == 0) return failure_errno(ENOSPC);
        bytes.remove_prefix(written);
    }
    return std::nullopt;
}

std::optional<std::string> write_in_place(const fs::path& target, std::string_view contents) {
    OwnedHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_failure().reason;
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return std::string(kNotARegularFile);
    if (!SetEndOfFile(file.get())) return last_failure().reason;
    if (auto failure = write_all(file.get(), contents)) return failure->reason;
    if (!FlushFileBuffers(file.get())) return last_failure().reason;
    if (!file.close()) return last_failure().reason;
    return std::nullopt;
}

}  // namespace

struct FileReplacement::State {
    fs::path target;
    fs::path temporary;  // empty for a stream, and once it is put in place
    OwnedHandle file;
    DWORD kept_attributes = 0;
    bool stream = false;
    bool done = false;
    bool rename_failed = false;  // every byte was out, only the rename failed
    std::optional<Failure> failure;

    ~State() {
        file.reset();
        if (!temporary.empty()) DeleteFileW(temporary.c_str());
    }

    std::optional<std::string> fail(Failure f) {
        if (!failure) failure = std::move(f);
        file.reset();
        if (!temporary.empty()) DeleteFileW(temporary.c_str());
        temporary.clear();
        return failure->reason;
    }

    std::optional<std::string> closed() const {
        if (failure) return failure->reason;
        if (done) return std::string("the file is already complete");
        return std::nullopt;
    }

    std::optional<std::string> finish_writing() {
        // A console or pipe has nothing to flush to a disk.
        if (!stream && !FlushFileBuffers(file.get())) return fail(last_failure());
        if (!file.close()) return fail(last_failure());
        if (!stream && kept_attributes != 0) SetFileAttributesW(temporary.c_str(), kept_attributes);
        return std::nullopt;
    }
};

namespace {

std::variant<std::unique_ptr<FileReplacement::State>, Failure> start(const Place& place) {
    auto state = std::make_unique<FileReplacement::State>();
    state->target = place.target;
    state->stream = place.stream;
    if (place.stream) {
        auto opened = open_stream(place.target);
        if (auto* failure = std::get_if<Failure>(&opened)) return std::move(*failure);
        state->file = std::move(std::get<OwnedHandle>(opened));
        return state;
    }
    for (unsigned attempt = 0; !state->file && attempt < 100; ++attempt) {
        const fs::path name = temporary_name(place.target, attempt);
        state->file.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (state->file) {
            state->temporary = name;
        } else if (const DWORD error = GetLastError();
                   error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return failure_of(error);
        }
    }
    if (!state->file) return failure_errno(EEXIST);
    if (place.exists) state->kept_attributes = place.attributes & kKeptAttributes;
    return state;
}

std::optional<Failure> put_in_place(FileReplacement::State& state) {
    if (state.finish_writing()) return state.failure;
    if (!MoveFileExW(state.temporary.c_str(), state.target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        state.rename_failed = true;
        state.fail(last_failure());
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
    auto place = find_place(target, streams);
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
    if (auto failure = write_all(state_->file.get(), bytes))
        return state_->fail(std::move(*failure));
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

std::optional<std::string> FileReplacement::keep_as(const fs::path& name) {
    if (!state_) return std::string("no file is open");
    if (auto reason = state_->closed()) return reason;
    if (auto reason = state_->finish_writing()) return reason;
    if (!state_->stream) {
        // Without MOVEFILE_REPLACE_EXISTING: a file already there stays.
        if (!MoveFileExW(state_->temporary.c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH)) {
            return state_->fail(last_failure());
        }
        state_->temporary.clear();
    }
    state_->done = true;
    return std::nullopt;
}

std::optional<std::string> replace_file(const fs::path& target, std::string_view contents) {
    auto found = find_place(target, Streams::refused);
    if (auto* failure = std::get_if<Failure>(&found)) return std::move(failure->reason);
    const Place& place = std::get<Place>(found);
    // A read-only file is refused, as opening it for writing would be.
    if (place.exists && (place.attributes & FILE_ATTRIBUTE_READONLY)) return errno_text(EACCES);

    auto started = start(place);
    if (auto* failure = std::get_if<Failure>(&started)) {
        if (place.exists && for_want_of_permission(failure->error)) {
            return write_in_place(place.target, contents);
        }
        return std::move(failure->reason);
    }
    auto& state = *std::get<std::unique_ptr<FileReplacement::State>>(started);
    if (auto failure = write_all(state.file.get(), contents))
        return state.fail(std::move(*failure));
    if (auto failure = put_in_place(state)) {
        if (place.exists && state.rename_failed && for_want_of_permission(failure->error)) {
            return write_in_place(place.target, contents);
        }
        return failure->reason;
    }
    return std::nullopt;
}

}  // namespace fsf::platform
