#include "subprocess.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "error_text.h"
#include "owned_handle.h"
#include "text_encoding.h"

namespace fsf::platform {

namespace {

// A child writes a few hundred bytes; anything beyond this is a runaway
// and is dropped rather than held in memory.
constexpr std::size_t kAnswerLimit = 1 << 20;

// The command-line quoting that the C runtime of the started program undoes.
std::wstring quoted_argument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t ch : argument) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        if (ch == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out += ch;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

}  // namespace

struct ChildProcess::State {
    ProcessEnd end;
    std::string answer;
    DWORD id = 0;
    OwnedHandle process;
    // The job that holds the child and everything it starts: ended with the
    // tree, and closed with this process however it ends, which then ends
    // every process in it.
    OwnedHandle job;
    OwnedHandle channel;

    void fail(DWORD error) {
        end.kind = ProcessEnd::Kind::not_started;
        end.failure = system_error_text(error);
        end.for_want_of_descriptors =
            error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NO_SYSTEM_RESOURCES;
    }
    void drain();
    void reap(bool block);
};

ProcessId current_process_id() { return GetCurrentProcessId(); }

std::string signal_text(int code) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "exception 0x%08lX",
                  static_cast<unsigned long>(static_cast<DWORD>(code)));
    return buffer;
}

// Handles have no such limit that a batch would meet; only its pipe counts.
unsigned ChildProcess::descriptors_held() { return 1; }

// The program's name may take MAX_PATH characters, quoted, and the link two
// numbers: 1,024 is room enough for both.
std::size_t ChildProcess::argument_room() { return 32767 - 1024; }

// A child's job holds its whole tree: nothing to adopt.
void adopt_orphans() {}

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments, std::string_view link_option,
                           SymbolBinding)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    // A crashing child must end, not open an error dialog that waits for a
    // user; children inherit this mode.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 16)) {
        s.fail(GetLastError());
        return;
    }
    OwnedHandle reader(read_end), writer(write_end);
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    OwnedHandle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, OPEN_EXISTING, 0, nullptr));
    HANDLE error_output = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(),
                    &error_output, 0, TRUE, DUPLICATE_SAME_ACCESS);
    OwnedHandle errors(error_output);

    // The inherited handle has the same value in the child: its number goes
    // on the command line, with this process's.
    std::wstring command_line = quoted_argument(program.wstring());
    for (const std::string& a : arguments)
        command_line += L" " + quoted_argument(wide_from_text(a));
    command_line += L" " + quoted_argument(wide_from_text(link_option));
    command_line += L" " + std::to_wstring(reinterpret_cast<std::uintptr_t>(write_end)) + L"," +
                    std::to_wstring(GetCurrentProcessId());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input.get();
    // What the child (a library in it) prints goes to the standard error;
    // its answer goes on the channel alone.
    startup.hStdOutput = errors.get();
    startup.hStdError = errors.get();
    PROCESS_INFORMATION info{};
    // Started suspended so that it is in its job before it can start others.
    const BOOL started =
        CreateProcessW(program.wstring().c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    const DWORD start_error = GetLastError();
    writer.reset();
    if (!started) {
        s.fail(start_error);
        return;
    }
    OwnedHandle thread(info.hThread);
    s.process.reset(info.hProcess);
    s.id = info.dwProcessId;
    s.job.reset(CreateJobObjectW(nullptr, nullptr));
    if (s.job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags =
            JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
        SetInformationJobObject(s.job.get(), JobObjectExtendedLimitInformation, &limits,
                                sizeof limits);
        AssignProcessToJobObject(s.job.get(), info.hProcess);
    }
    ResumeThread(info.hThread);
    s.channel = std::move(reader);
}

ChildProcess::~ChildProcess() {
    if (running()) end_tree();
}

bool ChildProcess::running() const { return state_->end.kind == ProcessEnd::Kind::running; }
const ProcessEnd& ChildProcess::end() const { return state_->end; }
ProcessId ChildProcess::id() const { return state_->id; }
const std::string& ChildProcess::answer() const { return state_->answer; }

void ChildProcess::State::drain() {
    while (channel) {
        DWORD available = 0;
        if (!PeekNamedPipe(channel.get(), nullptr, 0, nullptr, &available, nullptr)) {
            channel.reset();  // the child closed its end
            return;
        }
        if (available == 0) return;
        char buffer[4096];
        DWORD n = 0;
        if (!ReadFile(channel.get(), buffer, std::min<DWORD>(available, sizeof buffer), &n,
                      nullptr) ||
            n == 0) {
            channel.reset();
            return;
        }
        if (answer.size() < kAnswerLimit) answer.append(buffer, n);
    }
}

void ChildProcess::State::reap(bool block) {
    if (WaitForSingleObject(process.get(), block ? INFINITE : 0) != WAIT_OBJECT_0) return;
    drain();
    channel.reset();
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    // An unhandled exception ends the process with its NTSTATUS as the code.
    end.kind = (code & 0xC0000000u) == 0xC0000000u ? ProcessEnd::Kind::signalled
                                                   : ProcessEnd::Kind::exited;
    end.value = static_cast<int>(code);
}

void ChildProcess::poll() {
    if (!running()) return;
    state_->drain();
    state_->reap(false);
}

void ChildProcess::end_tree() {
    if (!running()) return;
    if (state_->job) TerminateJobObject(state_->job.get(), 1);
    TerminateProcess(state_->process.get(), 1);
    state_->reap(true);
}

std::vector<ChildProcess*> ChildProcess::wait_for_any(const std::vector<ChildProcess*>& children,
                                                      std::chrono::steady_clock::time_point until) {
    using Clock = std::chrono::steady_clock;
    std::vector<HANDLE> handles;
    Clock::time_point wake = until;
    const Clock::time_point now = Clock::now();
    for (ChildProcess* c : children) {
        if (!c->running()) continue;
        // The pipe has no wait of its own here; look again soon so that a
        // child that writes more than the pipe holds is not held up.
        if (c->state_->channel) wake = std::min(wake, now + std::chrono::milliseconds(10));
        if (handles.size() < MAXIMUM_WAIT_OBJECTS) handles.push_back(c->state_->process.get());
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    const DWORD timeout = static_cast<DWORD>(std::clamp<long long>(ms, 0, 0x7FFFFFFF));
    if (handles.empty()) {
        Sleep(timeout);
    } else {
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
    }
    return children;
}

std::size_t ChildProcess::end_strays(const std::vector<const ChildProcess*>&) { return 0; }

}  // namespace fsf::platform
