#include "worker_process.h"

#include <algorithm>
#include <cstring>

#include "platform_text.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sched.h>
#include <sys/prctl.h>
#endif
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
extern char** environ;
#endif

namespace fsf::batch {

namespace {

// A worker writes a few hundred bytes; anything beyond this is a runaway
// library and is dropped rather than held in memory.
constexpr std::size_t kOutputLimit = 1 << 20;

}  // namespace

#if defined(_WIN32)

namespace {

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

// The system's sentence in the program's 8-bit set, Windows-1252.
std::string system_reason(DWORD code) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = text_from_wide(std::wstring_view(text ? text : L"", n));
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
        out.pop_back();
    }
    if (out.empty()) out = "system error " + std::to_string(code);
    return out;
}

}  // namespace

std::string signal_text(int signal_number) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "exception 0x%08lX",
                  static_cast<unsigned long>(static_cast<DWORD>(signal_number)));
    return buffer;
}

std::filesystem::path own_executable() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::string> command_line_texts(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide_arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide_arguments) return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) out.push_back(text_from_wide(wide_arguments[i]));
    LocalFree(wide_arguments);
    return out;
}

bool standard_error_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

bool standard_output_is_that_terminal() {
    return _isatty(_fileno(stdout)) != 0 && _isatty(_fileno(stderr)) != 0;
}

unsigned usable_cores() {
    DWORD_PTR process = 0, system = 0;
    unsigned n = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        for (; process; process &= process - 1) ++n;
    }
    if (n == 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        n = info.dwNumberOfProcessors;
    }
    return std::max(1u, n);
}

// Handles have no such limit that a batch would meet.
unsigned workers_within_open_file_limit(unsigned wanted) { return std::max(1u, wanted); }

void prepare_batch_process() { _setmode(_fileno(stdout), _O_BINARY); }

void end_descendants() {}

void prepare_worker_process() {
    // A crashing library must end its worker, not open an error dialog that
    // waits for a user.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

std::FILE* take_answer_output() {
    std::fflush(stdout);
    int fd = _dup(_fileno(stdout));
    if (fd < 0) return nullptr;
    _dup2(_fileno(stderr), _fileno(stdout));
    // A library may write through the system's handle rather than the C
    // runtime's: that one goes to the standard error as well.
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    _setmode(fd, _O_BINARY);
    return _fdopen(fd, "wb");
}

WorkerProcess::WorkerProcess(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments, Clock::time_point deadline)
    : deadline_(deadline) {
    // A crashing library must end its worker, not open an error dialog that
    // waits for a user; children inherit this mode.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    auto fail = [&](const std::string& what) {
        end_.kind = WorkerEnd::Kind::not_started;
        end_.failure = "the worker " + path_text(program) + " could not be started: " + what;
    };

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 16)) {
        fail(system_reason(GetLastError()));
        return;
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE null_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE error_output = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(),
                    &error_output, 0, TRUE, DUPLICATE_SAME_ACCESS);

    std::wstring command_line = quoted_argument(program.wstring());
    for (const std::string& a : arguments)
        command_line += L" " + quoted_argument(wide_from_text(a));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input;
    startup.hStdOutput = write_end;
    startup.hStdError = error_output;
    PROCESS_INFORMATION info{};
    // Started suspended so that it is in its job before it can start others.
    BOOL started =
        CreateProcessW(program.wstring().c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    DWORD start_error = GetLastError();
    CloseHandle(write_end);
    if (null_input != INVALID_HANDLE_VALUE) CloseHandle(null_input);
    if (error_output) CloseHandle(error_output);
    if (!started) {
        CloseHandle(read_end);
        fail(system_reason(start_error));
        return;
    }
    job_ = CreateJobObjectW(nullptr, nullptr);
    if (job_) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags =
            JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        AssignProcessToJobObject(job_, info.hProcess);
    }
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    output_pipe_ = read_end;
}

WorkerProcess::~WorkerProcess() {
    if (running()) kill_now();
    close_output();
    if (process_) CloseHandle(process_);
    if (job_) CloseHandle(job_);
}

void WorkerProcess::drain_output() {
    while (output_pipe_) {
        DWORD available = 0;
        if (!PeekNamedPipe(output_pipe_, nullptr, 0, nullptr, &available, nullptr)) {
            close_output();  // the worker closed its end
            return;
        }
        if (available == 0) return;
        char buffer[4096];
        DWORD n = 0;
        if (!ReadFile(output_pipe_, buffer, std::min<DWORD>(available, sizeof buffer), &n,
                      nullptr) ||
            n == 0) {
            close_output();
            return;
        }
        if (output_.size() < kOutputLimit) output_.append(buffer, n);
    }
}

void WorkerProcess::close_output() {
    if (output_pipe_) CloseHandle(output_pipe_);
    output_pipe_ = nullptr;
}

void WorkerProcess::reap(bool block) {
    if (WaitForSingleObject(process_, block ? INFINITE : 0) != WAIT_OBJECT_0) return;
    drain_output();
    close_output();
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    // An unhandled exception ends the process with its NTSTATUS as the code.
    if ((code & 0xC0000000u) == 0xC0000000u) {
        end_.kind = WorkerEnd::Kind::signalled;
    } else {
        end_.kind = WorkerEnd::Kind::exited;
    }
    end_.value = static_cast<int>(code);
}

void WorkerProcess::kill_process() {
    if (job_) TerminateJobObject(job_, 1);
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
    close_output();
}

void WorkerProcess::kill_now() {
    if (!running()) return;
    kill_process();
    end_.kind = WorkerEnd::Kind::signalled;
    end_.value = 1;
}

std::vector<WorkerProcess*> WorkerProcess::wait_for_any(const std::vector<WorkerProcess*>& workers,
                                                        Clock::time_point until) {
    std::vector<HANDLE> handles;
    Clock::time_point wake = until;
    Clock::time_point now = Clock::now();
    for (WorkerProcess* w : workers) {
        if (!w->running()) continue;
        wake = std::min(wake, w->deadline_);
        // The pipe has no wait of its own here; look again soon so that a
        // worker that writes more than the pipe holds is not held up.
        if (w->output_pipe_) wake = std::min(wake, now + std::chrono::milliseconds(10));
        if (handles.size() < MAXIMUM_WAIT_OBJECTS) handles.push_back(w->process_);
    }
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    DWORD timeout = static_cast<DWORD>(std::clamp<long long>(ms, 0, 0x7FFFFFFF));
    if (handles.empty()) {
        Sleep(timeout);
        return workers;
    }
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
    return workers;
}

std::size_t WorkerProcess::end_strays(const std::vector<const WorkerProcess*>&) { return 0; }

#else

namespace {

// The end of a worker, made something to wait for: the handler of SIGCHLD
// writes a byte into this pipe, and the wait for workers watches its other
// end beside their outputs. A worker is thus reaped the moment it ends, not
// at the next look.
int child_ended[2] = {-1, -1};
struct sigaction earlier_child_action {};

extern "C" void on_child_ended(int signal_number) {
    const int saved = errno;
    if (child_ended[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] ssize_t n = write(child_ended[1], &byte, 1);
    }
    // Whoever watched SIGCHLD before still hears of it.
    if (!(earlier_child_action.sa_flags & SA_SIGINFO) &&
        earlier_child_action.sa_handler != SIG_DFL && earlier_child_action.sa_handler != SIG_IGN) {
        earlier_child_action.sa_handler(signal_number);
    }
    errno = saved;
}

// Once per process, before the first worker starts; false when the pipe
// cannot be had (the wait then looks again every few milliseconds).
bool watch_child_ends() {
    static const bool watching = [] {
        if (pipe(child_ended) != 0) return false;
        for (int fd : child_ended) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        struct sigaction action {};
        action.sa_handler = on_child_ended;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        return sigaction(SIGCHLD, &action, &earlier_child_action) == 0;
    }();
    return watching;
}

void forget_child_ends() {
    char buffer[64];
    while (read(child_ended[0], buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

std::string signal_text(int signal_number) {
    std::string out = "signal " + std::to_string(signal_number);
    if (const char* name = strsignal(signal_number)) out += std::string(" (") + name + ")";
    return out;
}

std::filesystem::path own_executable() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
}

std::vector<std::string> command_line_texts(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) != 0; }

bool standard_output_is_that_terminal() {
    struct stat out {
    }, err{};
    return isatty(STDOUT_FILENO) && isatty(STDERR_FILENO) && fstat(STDOUT_FILENO, &out) == 0 &&
           fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}

unsigned usable_cores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

namespace {

std::size_t open_descriptors(rlim_t limit) {
#if defined(__linux__)
    std::error_code ec;
    std::size_t n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        ++n;
    }
    if (!ec && n > 0) return n - 1;  // the directory's own
#endif
    std::size_t open = 0;
    const int top = static_cast<int>(std::min<rlim_t>(limit, 1 << 16));
    for (int fd = 0; fd < top; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) ++open;
    }
    return open;
}

}  // namespace

unsigned workers_within_open_file_limit(unsigned wanted) {
    wanted = std::max(1u, wanted);
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return wanted;
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    if (files.rlim_cur == RLIM_INFINITY) return wanted;
    // Kept free for what the batch opens besides its workers: an input being
    // read, the results file, the baseline, the lists of processes.
    constexpr std::size_t kReserve = 16;
    const std::size_t used = open_descriptors(files.rlim_cur) + kReserve;
    const std::size_t limit = static_cast<std::size_t>(files.rlim_cur);
    // Each running worker holds the reading end of its pipe and, on Linux,
    // the descriptor that tells its end; the one being started holds the
    // writing end of its pipe too for a moment.
    const std::size_t room = limit > used + 1 ? (limit - used - 1) / 2 : 1;
    return static_cast<unsigned>(std::clamp<std::size_t>(room, 1, wanted));
}

namespace {

// The children of this process, from every thread's list (a library may
// start processes from a thread of its own). Empty where the system keeps no
// such list.
std::vector<pid_t> children_of_this_process() {
    std::vector<pid_t> out;
#if defined(__linux__)
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string list = (it->path() / "children").string();
        int fd = open(list.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        close(fd);
        pid_t pid = 0;
        bool digits = false;
        for (char ch : text) {
            if (ch >= '0' && ch <= '9') {
                pid = pid * 10 + (ch - '0');
                digits = true;
            } else if (digits) {
                out.push_back(pid);
                pid = 0;
                digits = false;
            }
        }
        if (digits) out.push_back(pid);
    }
#endif
    return out;
}

// Kills these processes and waits for each; their own children come to this
// process then, as to the subreaper of their tree.
void kill_and_reap(const std::vector<pid_t>& pids) {
    for (pid_t p : pids) kill(p, SIGKILL);
    for (pid_t p : pids) {
        while (waitpid(p, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace

void prepare_batch_process() {
    signal(SIGPIPE, SIG_IGN);
#if defined(__linux__)
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
}

void end_descendants() {
    for (;;) {
        pid_t r;
        do {
            r = waitpid(-1, nullptr, WNOHANG);
        } while (r > 0 || (r < 0 && errno == EINTR));
        if (r < 0) return;  // no child at all: what nearly every case finds
        std::vector<pid_t> children = children_of_this_process();
        // Unseen where there is no such list: the batch ends the worker's
        // process group after it.
        if (children.empty()) return;
        kill_and_reap(children);
    }
}

std::size_t WorkerProcess::end_strays(const std::vector<const WorkerProcess*>& workers) {
    std::size_t ended = 0;
    for (;;) {
        std::vector<pid_t> strays;
        for (pid_t p : children_of_this_process()) {
            if (std::none_of(workers.begin(), workers.end(),
                             [p](const WorkerProcess* w) { return w->pid_ == p; })) {
                strays.push_back(p);
            }
        }
        if (strays.empty()) return ended;
        kill_and_reap(strays);
        ended += strays.size();
    }
}

void prepare_worker_process() {
#if defined(__linux__)
    // A batch that is itself killed takes its workers with it, hung ones too:
    // they are in process groups of their own, out of reach of the terminal.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // What the library starts stays within reach of end_descendants(), even
    // when its parent ends first.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    rlimit core{};
    if (getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &core);
    }
}

std::FILE* take_answer_output() {
    std::fflush(stdout);
    int fd = dup(STDOUT_FILENO);
    if (fd < 0) return nullptr;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    return fdopen(fd, "w");
}

WorkerProcess::WorkerProcess(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments, Clock::time_point deadline)
    : deadline_(deadline) {
    auto fail = [&](int error) {
        end_.kind = WorkerEnd::Kind::not_started;
        end_.failure =
            "the worker " + path_text(program) + " could not be started: " + std::strerror(error);
    };
    watch_child_ends();
    // Close-on-exec, so that no other worker holds this pipe open; the batch
    // is one thread, so nothing starts a process between the two calls.
    int fds[2];
    if (pipe(fds) != 0) {
        fail(errno);
        return;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The null device opened once for all workers: the started process
    // only takes a copy of it, with nothing to look up.
    static const int null_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_input >= 0) {
        posix_spawn_file_actions_adddup2(&actions, null_input, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);

    // Its own process group, so that a time-out kills whatever the library
    // may have started too; default signal handling and nothing blocked,
    // whatever the parent has set up.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2}) {
        sigaddset(&defaults, s);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::string program_text = program.string();
    std::vector<char*> argv;
    argv.push_back(program_text.data());
    std::vector<std::string> copies(arguments);
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, program_text.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        fail(rc);
        return;
    }
    pid_ = pid;
    output_fd_ = fds[0];
    fcntl(output_fd_, F_SETFL, fcntl(output_fd_, F_GETFL) | O_NONBLOCK);
#if defined(__linux__) && defined(SYS_pidfd_open)
    end_fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (end_fd_ >= 0) fcntl(end_fd_, F_SETFD, FD_CLOEXEC);
#endif
}

WorkerProcess::~WorkerProcess() {
    if (running()) kill_now();
    close_output();
    if (end_fd_ >= 0) close(end_fd_);
}

void WorkerProcess::drain_output() {
    char buffer[4096];
    while (output_fd_ >= 0) {
        ssize_t n = read(output_fd_, buffer, sizeof buffer);
        if (n > 0) {
            if (output_.size() < kOutputLimit) output_.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        close_output();  // end of the output, or a pipe that cannot be read
    }
}

void WorkerProcess::close_output() {
    if (output_fd_ >= 0) close(output_fd_);
    output_fd_ = -1;
}

void WorkerProcess::reap(bool block) {
    auto lost = [this] {
        end_.kind = WorkerEnd::Kind::not_started;
        end_.failure = std::string("the worker was lost: ") + std::strerror(errno);
        close_output();
    };
    if (!block) {
        // Looked at without reaping: while the ended worker is not reaped its
        // number still names its process group, which is ended first.
        siginfo_t info{};
        int w;
        do {
            w = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (w < 0 && errno == EINTR);
        if (w == 0 && info.si_pid == 0) return;  // still running
        if (w < 0) return lost();
    }
    kill(-pid_, SIGKILL);
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return lost();
    drain_output();
    close_output();
    if (WIFSIGNALED(status)) {
        end_.kind = WorkerEnd::Kind::signalled;
        end_.value = WTERMSIG(status);
    } else {
        end_.kind = WorkerEnd::Kind::exited;
        end_.value = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
}

void WorkerProcess::kill_process() {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    reap(true);
}

void WorkerProcess::kill_now() {
    if (!running()) return;
    kill_process();
}

std::vector<WorkerProcess*> WorkerProcess::wait_for_any(const std::vector<WorkerProcess*>& workers,
                                                        Clock::time_point until) {
    const bool watching = watch_child_ends();
    std::vector<pollfd> fds;
    std::vector<WorkerProcess*> owner;  // of each descriptor after the first
    if (watching) fds.push_back(pollfd{child_ended[0], POLLIN, 0});
    owner.push_back(nullptr);
    Clock::time_point now = Clock::now();
    Clock::time_point wake = until;
    for (WorkerProcess* w : workers) {
        if (!w->running()) continue;
        wake = std::min(wake, w->deadline_);
        for (int fd : {w->output_fd_, w->end_fd_}) {
            if (fd < 0) continue;
            fds.push_back(pollfd{fd, POLLIN, 0});
            owner.push_back(w);
        }
        if (w->output_fd_ < 0 && w->end_fd_ < 0 && !watching) {
            // Output closed, process not yet reaped: it is ending right now.
            wake = std::min(wake, now + std::chrono::milliseconds(2));
        }
    }
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    int timeout = static_cast<int>(std::clamp<long long>(ms, 0, 1 << 30));
    if (!watching) fds.front().fd = -1;  // a place kept, nothing watched
    const int n = ::poll(fds.data(), fds.size(), timeout);
    now = Clock::now();
    std::vector<WorkerProcess*> ready;
    auto add = [&](WorkerProcess* w) {
        if (std::find(ready.begin(), ready.end(), w) == ready.end()) ready.push_back(w);
    };
    // A worker without a process descriptor is heard of only as some child's
    // end, or not at all (EINTR, no pipe): each such one is looked at.
    const bool some_end = !watching || n < 0 || (fds.front().revents & POLLIN);
    if (watching && (fds.front().revents & POLLIN)) forget_child_ends();
    for (std::size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents) add(owner[i]);
    }
    for (WorkerProcess* w : workers) {
        if (!w->running()) continue;
        if (now >= w->deadline_ || (some_end && w->end_fd_ < 0)) add(w);
    }
    return ready;
}

#endif

// Both sides: output read as it comes, an end noticed at once, a deadline
// kept by killing the worker and what it started.
void WorkerProcess::poll(Clock::time_point now) {
    if (!running()) return;
    drain_output();
    reap(false);
    if (running() && now >= deadline_) {
        kill_process();
#if defined(_WIN32)
        end_ = WorkerEnd{WorkerEnd::Kind::timed_out, 0, {}};
#else
        end_ = WorkerEnd{WorkerEnd::Kind::timed_out, SIGKILL, {}};
#endif
    }
}

}  // namespace fsf::batch
