#include "linked_process.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <mutex>

#include "error_text.h"
#include "owned_handle.h"
#include "text_encoding.h"

namespace fsf::platform {

namespace {

// The command-line quoting that the C runtime of the started program undoes.
std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t ch : argument) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(ch == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += ch;
    }
    out.append(backslashes * 2, L'\\');
    return out + L'"';
}

std::wstring number(HANDLE handle) {
    return std::to_wstring(reinterpret_cast<std::uintptr_t>(handle));
}

// Appends what one read gives; false at the pipe's end.
bool read_into(HANDLE pipe, std::string& into) {
    char buffer[4096];
    DWORD n = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &n, nullptr)) return false;
    into.append(buffer, n);
    return true;
}

bool write_all(HANDLE pipe, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD n = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (!WriteFile(pipe, bytes.data(), size, &n, nullptr) || n == 0) return false;
        bytes.remove_prefix(n);
    }
    return true;
}

// A crash ends a process at once, with no dialog that waits for a user;
// inherited by what it starts.
void no_error_dialogs() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX); }

}  // namespace

struct ChildProcess::State {
    DWORD id = 0;
    OwnedHandle process;
    // Holds the child's whole tree; closed with this process however that
    // ends, which ends every process in it.
    OwnedHandle job;
    OwnedHandle out, in;  // the pipes to the child and from it
    bool waited = false;
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

ProcessId current_process_id() { return GetCurrentProcessId(); }

std::string signal_text(int code) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "exception 0x%08lX", static_cast<DWORD>(code));
    return buffer;
}

// Handles have no limit that a batch would meet.
unsigned ChildProcess::descriptors_held() { return 1; }

Outcome<std::unique_ptr<ChildProcess>, StartFailure> ChildProcess::start(
    const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    auto failure = [](DWORD error) {
        return StartFailure{system_error_text(error), error == ERROR_TOO_MANY_OPEN_FILES ||
                                                          error == ERROR_NO_SYSTEM_RESOURCES};
    };
    no_error_dialogs();
    // One start at a time: a child inherits every handle inheritable when it
    // is made, so it would hold the pipe ends of a child started at the same
    // moment on another thread, keeping that child's pipe open after its end.
    static std::mutex starting;
    std::lock_guard<std::mutex> one_at_a_time(starting);
    // The child's ends inheritable, this process's not: a later child that
    // held them would keep the pipe open after this process closed it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE h[4] = {};
    const bool piped =
        CreatePipe(&h[0], &h[1], &inherit, 0) && CreatePipe(&h[2], &h[3], &inherit, 0);
    OwnedHandle child_reads(h[0]), to_child(h[1]), from_child(h[2]), child_writes(h[3]);
    if (!piped) return failure(GetLastError());
    SetHandleInformation(to_child.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child.get(), HANDLE_FLAG_INHERIT, 0);
    OwnedHandle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, OPEN_EXISTING, 0, nullptr));
    HANDLE error_output = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(),
                    &error_output, 0, TRUE, DUPLICATE_SAME_ACCESS);
    OwnedHandle errors(error_output);
    // Inherited handles keep their values in the child.
    std::wstring command_line = quoted(program.wstring());
    for (const std::string& a : arguments) command_line += L" " + quoted(wide_from_text(a));
    command_line += L" " + number(child_reads.get()) + L"," + number(child_writes.get());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input.get();
    startup.hStdOutput = startup.hStdError = errors.get();
    PROCESS_INFORMATION info{};
    // Suspended, so that it is in its job before it starts anything.
    // Detached: a console of its own would come with a console host, started
    // outside the job while the pipe ends are inheritable, which would hold
    // the pipe open as long as it lingered; and no Ctrl+C of the batch's
    // console reaches the child, which the batch ends itself.
    if (!CreateProcessW(program.wstring().c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | DETACHED_PROCESS, nullptr, nullptr, &startup, &info)) {
        return failure(GetLastError());
    }
    OwnedHandle thread(info.hThread);
    auto state = std::make_unique<State>();
    state->id = info.dwProcessId;
    state->process.reset(info.hProcess);
    state->job.reset(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    SetInformationJobObject(state->job.get(), JobObjectExtendedLimitInformation, &limits,
                            sizeof limits);
    AssignProcessToJobObject(state->job.get(), info.hProcess);
    ResumeThread(info.hThread);
    state->out = std::move(to_child);
    state->in = std::move(from_child);
    return std::make_unique<ChildProcess>(std::move(state));
}

ChildProcess::~ChildProcess() {
    if (state_->waited) return;
    end_tree();
    wait();
}

ProcessId ChildProcess::id() const { return state_->id; }
bool ChildProcess::send(std::string_view bytes) { return write_all(state_->out.get(), bytes); }
bool ChildProcess::receive(std::string& into) { return read_into(state_->in.get(), into); }

// With the child gone nothing holds the pipe's other end: a read waiting on
// another thread returns.
void ChildProcess::end_tree() {
    if (state_->job) TerminateJobObject(state_->job.get(), 1);
    TerminateProcess(state_->process.get(), 1);
}

ProcessEnd ChildProcess::wait() {
    State& s = *state_;
    s.waited = true;
    DWORD code = 0;
    if (WaitForSingleObject(s.process.get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(s.process.get(), &code)) {
        return {ProcessEnd::Kind::lost, 0,
                "the process was lost: " + system_error_text(GetLastError())};
    }
    // An unhandled exception ends a process with its NTSTATUS as the code.
    const bool exception = (code & 0xC0000000u) == 0xC0000000u;
    return {exception ? ProcessEnd::Kind::signalled : ProcessEnd::Kind::exited,
            static_cast<int>(code),
            {}};
}

Outcome<ParentChannel> ParentChannel::take(std::string_view text) {
    // "<read>,<write>", as ChildProcess writes it.
    const std::size_t comma = std::min(text.find(','), text.size());
    const std::string_view parts[2] = {text.substr(0, comma),
                                       text.substr(std::min(comma + 1, text.size()))};
    HANDLE channel[2];
    for (int k = 0; k < 2; ++k) {
        std::uintptr_t value = 0;
        const char* const last = parts[k].data() + parts[k].size();
        if (std::from_chars(parts[k].data(), last, value).ptr != last || value == 0) {
            return Failure{"no channel: " + std::string(text)};
        }
        channel[k] = reinterpret_cast<HANDLE>(value);
        const std::string name = "the channel " + std::to_string(value);
        // The standard streams carry what a library prints, never an answer.
        for (DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
            if (channel[k] == GetStdHandle(stream)) return Failure{name + " is a standard stream"};
        }
        // Not handed on to what a library starts.
        if (!SetHandleInformation(channel[k], HANDLE_FLAG_INHERIT, 0)) {
            return Failure{name + ": " + system_error_text(GetLastError())};
        }
    }
    return ParentChannel(OwnedHandle(channel[0]), OwnedHandle(channel[1]));
}

bool ParentChannel::receive(std::string& into) { return read_into(in_.get(), into); }

Outcome<> ParentChannel::send(std::string_view bytes) {
    if (write_all(out_.get(), bytes)) return {};
    const DWORD error = GetLastError();
    return Failure{system_error_text(error != 0 ? error : ERROR_BROKEN_PIPE)};
}

// The parent's job ends this process and its tree with the parent.
void ParentChannel::end_with_parent() const { no_error_dialogs(); }

// A child's job holds its whole tree: nothing to adopt, nothing left over.
void adopt_orphans() {}
std::size_t end_strays(const std::vector<ProcessId>&) { return 0; }
std::vector<ProcessId> children(ProcessId) { return {}; }
void end_processes(const std::vector<ProcessId>&) {}
void end_descendants() {}

void end_this_process_now(int status) {
    // No library is told of the end, no exit handler runs.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    ExitProcess(static_cast<UINT>(status));
}

}  // namespace fsf::platform
