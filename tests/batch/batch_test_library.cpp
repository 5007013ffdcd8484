// A calculation library for the batch's tests. It calculates plainly from the
// record, so that every case has results of its own, and misbehaves on one
// chosen case: the case whose power field TX_P (positions 72 to 77) holds
// "0666.0" crashes the library built with BATCH_TEST_CRASH and hangs the one
// built with BATCH_TEST_HANG. A power of "0555.0" makes the call slow, so
// that workers finish out of the order of their cases. Every call chatters
// on the standard output, as libraries do, which must not spoil the answer.
// On POSIX systems a power of "0777.0" starts a process that sleeps, in the
// worker's group; "0778.0" one that leaves it for a session of its own and
// whose parent ends at once; "0779.0" such a process, and then the call
// hangs; "0780.0" both kinds, notes the worker too, and hangs. Each started
// process writes its number as a file name into the directory that
// BATCH_TEST_PIDS names. "0781.0" waits for the test: the call opens the FIFO
// that BATCH_TEST_GATE names and returns when the test closes it, so that
// the test acts while the case is surely in the library.
//
// The other builds misbehave on every call, as libraries do that are wrong
// in their whole way rather than in one case:
//  - BATCH_TEST_FORK: the call forks, and both processes return from it, the
//    copy first, so that two processes hold the worker's answer channel and
//    the copy may answer before the worker does;
//  - BATCH_TEST_THREAD: the first call starts a thread that runs on in the
//    library after the call, and the library crashes when it is unloaded or
//    the process exits normally;
//  - BATCH_TEST_CHDIR: the call changes the current directory to the root.
//
// And builds that keep state, as libraries may, which only a fresh library
// per case hides:
//  - BATCH_TEST_STATEFUL: a call counter, a table that each call changes and
//    a file opened at the first call. A call that meets the library as
//    freshly loaded gives exactly the results of the plain library; every
//    later call gives others (the field strength, the distance and the
//    protection ratio carry what the call found);
//  - BATCH_TEST_LOAD_THREAD: loading starts a thread that sleeps on;
//  - BATCH_TEST_LOAD_FILE: loading opens a file that stays open;
//  - BATCH_TEST_STAYS: a stateful library that stays in the process when it
//    is unloaded.
//
// And builds that are wrong in ways that a copy of a loaded worker, or a
// worker that unloads its library, meets and a process per case does not:
//  - BATCH_TEST_REAPS_CHILDREN: loading sets a handler of SIGCHLD that reaps
//    every child of the process, whoever waits for it;
//  - BATCH_TEST_IGNORES_CHILDREN: loading sets SIGCHLD to be ignored, so
//    that no child of the process can be waited for;
//  - BATCH_TEST_ALARM: loading arms an alarm of two seconds, which ends a
//    process that lives longer with the library loaded;
//  - BATCH_TEST_SHARED_COUNTER: loading maps a counter into memory shared
//    with every copy of the process, and each call adds one to it: the
//    field strength carries the count;
//  - BATCH_TEST_AT_FORK: loading asks to hear of every fork in the process
//    that makes it, and counts them there: the field strength carries the
//    count;
//  - BATCH_TEST_UNLOAD_CRASH, BATCH_TEST_UNLOAD_HANG, BATCH_TEST_UNLOAD_EXIT:
//    unloading the library crashes the process, hangs for good, or ends the
//    process with exit status 0;
//  - BATCH_TEST_ESCAPES: each call stops being the reaper of what it starts
//    and starts a process in a session of its own whose parent ends at once
//    (noted as "0778.0" notes it), out of reach of the process that called;
//  - BATCH_TEST_LATE_CRASH: each call starts a thread that crashes the
//    process BATCH_TEST_CRASH_DELAY_US microseconds after the call has
//    returned (50 000 where it is not set);
//  - BATCH_TEST_CRASH_AT_HELPER_END: each call starts a helper process, and
//    a thread that crashes the process as soon as the helper has ended,
//    whoever ends it; the helper ends with the process that called;
//  - BATCH_TEST_JUNK: each call writes a line of junk on every pipe and
//    socket among the descriptors 3 to 64.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#endif

#include "ziviz_o6.h"

namespace {

// A number in decimal digits. Not std::to_string, whose digit table the
// loader keeps for the whole process, and with it the library: the library
// must be able to leave the process when it is unloaded.
[[maybe_unused]] std::string decimal(long long value) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", value);
    return digits;
}

}  // namespace

#if !defined(_WIN32)
namespace {

// A process that notes its number, says so through `ready`, and sleeps for
// ten minutes: far longer than a test waits to see it ended.
[[noreturn]] void sleeper(int ready) {
    if (const char* dir = std::getenv("BATCH_TEST_PIDS")) {
        const std::string file = std::string(dir) + "/" + decimal(getpid());
        if (std::FILE* f = std::fopen(file.c_str(), "w")) std::fclose(f);
    }
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(ready, &byte, 1);
    close(ready);
    for (int i = 0; i < 600; ++i) sleep(1);
    _exit(0);
}

// A sleeping process in the worker's group, or in a session of its own
// (whose parent ends at once). The call goes on once it has noted its number.
void start_process(bool in_group) {
    int ready[2];
    if (pipe(ready) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        if (in_group) sleeper(ready[1]);
        setsid();
        if (fork() == 0) sleeper(ready[1]);
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    [[maybe_unused]] ssize_t n = read(ready[0], &byte, 1);
    close(ready[0]);
    if (!in_group) waitpid(child, nullptr, 0);
}

void start_processes(const std::string& power) {
    if (power == "0777.0") start_process(true);
    if (power == "0778.0" || power == "0779.0") start_process(false);
    if (power == "0780.0") {
        if (const char* dir = std::getenv("BATCH_TEST_PIDS")) {
            const std::string file = std::string(dir) + "/" + decimal(getpid());
            if (std::FILE* f = std::fopen(file.c_str(), "w")) std::fclose(f);
        }
        start_process(true);
        start_process(false);
    }
}

}  // namespace
#endif

#if defined(BATCH_TEST_FORK) && !defined(_WIN32)
namespace {

// In a copy: the pipe on which it says that it has come back into the
// library, -1 in the original.
int back_in_the_library = -1;

// The call forks; the copy returns from it at once and calculates the same.
// The original returns only when the copy has ended, or has come back into
// the library for a next call (where it stays): by then the copy has done
// whatever follows a call, answered the batch included.
void copy_first() {
    if (back_in_the_library >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = write(back_in_the_library, &byte, 1);
        for (;;) pause();
    }
    int back[2];
    if (pipe(back) != 0) return;
    if (fork() == 0) {
        close(back[0]);
        back_in_the_library = back[1];
        return;
    }
    close(back[1]);
    char byte = 0;
    [[maybe_unused]] ssize_t n = read(back[0], &byte, 1);
    close(back[0]);
}

}  // namespace
#endif

#if defined(BATCH_TEST_THREAD)
namespace {

// Runs on in the library after the call has returned.
void keep_running() {
    volatile unsigned counter = 0;
    for (;;) {
        counter = counter + 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A library that is no good at its end: its state, torn down when it is
// unloaded or the process exits in order, crashes the process.
struct BrokenAtTheEnd {
    bool armed = false;
    ~BrokenAtTheEnd() {
        if (!armed) return;
#if defined(_WIN32)
        RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
#endif
    }
} broken_at_the_end;

}  // namespace
#endif

#if defined(BATCH_TEST_STATEFUL)
namespace {

int calls = 0;
int changed_by_each_call[27] = {};
std::FILE* opened_at_first_call = nullptr;

// Each load leaves a file in the directory that BATCH_TEST_LOADS names,
// called by the process's number and the time of the load: the tests count
// the loads and the processes that made them.
struct NotedLoad {
    NotedLoad() {
        const char* dir = std::getenv("BATCH_TEST_LOADS");
        if (!dir) return;
#if defined(_WIN32)
        const unsigned long process = GetCurrentProcessId();
#else
        const long process = getpid();
#endif
        const std::string file =
            std::string(dir) + "/" + decimal(process) + "_" +
            decimal(std::chrono::steady_clock::now().time_since_epoch().count());
        if (std::FILE* f = std::fopen(file.c_str(), "w")) std::fclose(f);
    }
} noted_load;

}  // namespace
#endif

#if defined(BATCH_TEST_LOAD_THREAD) || defined(BATCH_TEST_LOAD_FILE) || defined(BATCH_TEST_STAYS)
namespace {

struct AtLoad {
    AtLoad() {
#if defined(BATCH_TEST_LOAD_THREAD)
        std::thread([] {
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }).detach();
#endif
#if defined(BATCH_TEST_LOAD_FILE)
        file = std::tmpfile();
#endif
#if defined(BATCH_TEST_STAYS) && defined(_WIN32)
        // Pinned: the module stays in the process whatever unloads it.
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&at_load_marker), &self);
#endif
    }
    std::FILE* file = nullptr;
    static void at_load_marker() {}
} at_load;

}  // namespace
#endif

#if (defined(BATCH_TEST_REAPS_CHILDREN) || defined(BATCH_TEST_IGNORES_CHILDREN) || \
     defined(BATCH_TEST_ALARM)) &&                                                 \
    !defined(_WIN32)
namespace {

extern "C" void reap_every_child(int) {
    const int saved = errno;
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = saved;
}

struct SignalsAtLoad {
    SignalsAtLoad() {
#if defined(BATCH_TEST_REAPS_CHILDREN)
        struct sigaction action {};
        action.sa_handler = reap_every_child;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        sigaction(SIGCHLD, &action, nullptr);
#endif
#if defined(BATCH_TEST_IGNORES_CHILDREN)
        std::signal(SIGCHLD, SIG_IGN);
#endif
#if defined(BATCH_TEST_ALARM)
        alarm(2);
#endif
    }
} signals_at_load;

}  // namespace
#endif

#if defined(BATCH_TEST_SHARED_COUNTER) && !defined(_WIN32)
namespace {

// Shared with every copy of the process made after loading.
int* const shared_calls = [] {
    void* p = mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<int*>(p);
}();

}  // namespace
#endif

#if defined(BATCH_TEST_AT_FORK) && !defined(_WIN32)
namespace {

// The forks that the process that loaded the library has made since.
int forks_made = 0;
void count_fork() { ++forks_made; }
const int at_fork = pthread_atfork(nullptr, count_fork, nullptr);

}  // namespace
#endif

#if defined(BATCH_TEST_UNLOAD_CRASH) || defined(BATCH_TEST_UNLOAD_HANG) || \
    defined(BATCH_TEST_UNLOAD_EXIT)
namespace {

void misbehave_at_unload() {
#if defined(BATCH_TEST_UNLOAD_CRASH) && defined(_WIN32)
    // A loader may catch what is raised while it unloads (wine's does): the
    // end of a process by a crash that nothing catches, with its code.
    TerminateProcess(GetCurrentProcess(), EXCEPTION_ACCESS_VIOLATION);
#elif defined(BATCH_TEST_UNLOAD_CRASH)
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
#elif defined(BATCH_TEST_UNLOAD_HANG)
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
#else
    _exit(0);
#endif
}

}  // namespace

#if defined(_WIN32)
// Told apart from the end of the process, whose reserved argument is set:
// only the unload misbehaves.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) misbehave_at_unload();
    return TRUE;
}
#else
namespace {

// Torn down when the library is unloaded; a process that ends at once, as a
// worker does, never gets here.
struct BadAtUnload {
    ~BadAtUnload() { misbehave_at_unload(); }
} bad_at_unload;

}  // namespace
#endif
#endif

#if defined(BATCH_TEST_LATE_CRASH) && !defined(_WIN32)
namespace {

void crash_later() {
    long delay = 50000;
    if (const char* text = std::getenv("BATCH_TEST_CRASH_DELAY_US")) delay = std::atol(text);
    std::thread([delay] {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    }).detach();
}

}  // namespace
#endif

#if defined(BATCH_TEST_CRASH_AT_HELPER_END) && !defined(_WIN32)
namespace {

// The helper holds the one writing end of a pipe, which the thread reads:
// the end of the helper is the end of the pipe.
void crash_at_helper_end() {
    int watch[2];
    if (pipe(watch) != 0) return;
    const pid_t helper = fork();
    if (helper == 0) {
        close(watch[0]);
#if defined(__linux__)
        prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        for (int i = 0; i < 600; ++i) sleep(1);
        _exit(0);
    }
    close(watch[1]);
    if (helper < 0) {
        close(watch[0]);
        return;
    }
    const int end = watch[0];
    std::thread([end] {
        char byte = 0;
        ssize_t n;
        do {
            n = read(end, &byte, 1);
        } while (n < 0 && errno == EINTR);
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    }).detach();
}

}  // namespace
#endif

#if defined(BATCH_TEST_JUNK) && !defined(_WIN32)
namespace {

// Whatever the descriptors are, the process goes on: a pipe without a
// reader says so by an error, not by the signal.
void write_junk() {
    struct sigaction quiet {};
    struct sigaction earlier {};
    quiet.sa_handler = SIG_IGN;
    sigemptyset(&quiet.sa_mask);
    sigaction(SIGPIPE, &quiet, &earlier);
    static const char junk[] = "junk\n";
    for (int fd = 3; fd <= 64; ++fd) {
        struct stat st {};
        if (fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) continue;
        [[maybe_unused]] ssize_t n = write(fd, junk, sizeof junk - 1);
    }
    sigaction(SIGPIPE, &earlier, nullptr);
}

}  // namespace
#endif

extern "C" ZIVIZ_O6_EXPORT void ZIVIZ_O6_CALL ZIVIZ_O6(ZIVIZ_O6_PARAMETERS) {
    const std::string power(INTSTR + 71, 6);
    std::printf("test library: a case with the power %s\n", power.c_str());
    std::fflush(stdout);
#if !defined(_WIN32)
    if (const char* gate = std::getenv("BATCH_TEST_GATE"); gate && power == "0781.0") {
        const int fd = open(gate, O_RDONLY);
        char byte = 0;
        while (fd >= 0 && read(fd, &byte, 1) > 0) {
        }
        if (fd >= 0) close(fd);
    }
    start_processes(power);
#if defined(BATCH_TEST_ESCAPES)
#if defined(__linux__)
    prctl(PR_SET_CHILD_SUBREAPER, 0);
#endif
    start_process(false);
#endif
    if (power == "0779.0") {
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
#endif
    if (power == "0666.0") {
#if defined(BATCH_TEST_CRASH) && defined(_WIN32)
        RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#elif defined(BATCH_TEST_CRASH)
        // The plain end by the signal, also in a worker whose sanitizer would
        // otherwise catch it and end the process in its own way.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
#elif defined(BATCH_TEST_HANG)
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
#endif
    }
    if (power == "0555.0") std::this_thread::sleep_for(std::chrono::milliseconds(300));
#if !defined(_WIN32)
    if (power == "0780.0") {
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
#endif
#if defined(BATCH_TEST_FORK) && !defined(_WIN32)
    copy_first();
#endif
#if defined(BATCH_TEST_THREAD)
    if (!broken_at_the_end.armed) {
        broken_at_the_end.armed = true;
        std::thread(keep_running).detach();
    }
#endif
#if defined(BATCH_TEST_JUNK) && !defined(_WIN32)
    write_junk();
#endif
#if defined(BATCH_TEST_CHDIR)
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::path("/"), ec);
#endif

    const double p = std::strtod(power.c_str(), nullptr);
    *ERR_VALUE = *CMODE < -8 || *CMODE > 9 ? 1024 : 0;
    *FS = static_cast<float>(20.5 + p + *CMODE * 0.25);
    *PERMFS = 38.5f;
    *PROTM = *PERMFS - *FS;
    *PRT = static_cast<float>(p / 10);
    *D_TXRX = 12.345 + p;
    *FS_LINE = *FS + 1.125f;
    *BORDIS = 3.2505 + p;
    *BORDIR = 45.5;
    *H_TX_TDB = 100 + *CMODE;
    *HEFF = 10.25f;
    *DH = 1.5f;
    *CDH = -0.75f;
    std::memcpy(INTSTR + 374, "TL0.01", 6);
    std::memcpy(INTSTR + 386, INTSTR + 15, 15);  // the line point: the receiver's place
    std::memcpy(INTSTR + 401, INTSTR + 0, 15);
    std::memcpy(INTSTR + 416, INTSTR + 15, 15);
    const int code = static_cast<int>(p) % 27 + 1;
    INTSTR[431 + code - 1] = 'T';
    INTSTR[431 + 21 - 1] = 'T';
#if defined(BATCH_TEST_SHARED_COUNTER) && !defined(_WIN32)
    if (shared_calls) *FS += static_cast<float>(++*shared_calls);
#endif
#if defined(BATCH_TEST_AT_FORK) && !defined(_WIN32)
    if (at_fork == 0) *FS += static_cast<float>(forks_made);
#endif
#if defined(BATCH_TEST_LATE_CRASH) && !defined(_WIN32)
    crash_later();
#endif
#if defined(BATCH_TEST_CRASH_AT_HELPER_END) && !defined(_WIN32)
    crash_at_helper_end();
#endif
#if defined(BATCH_TEST_STATEFUL)
    int changed = 0;
    for (int& entry : changed_by_each_call) changed += entry;
    changed_by_each_call[code - 1] += 1;
    // Left in the buffer, as a library may leave it: the worker must still
    // bring it out.
    std::printf("the stateful library's call %d\n", calls);
    *FS += static_cast<float>(100 * calls++);
    *D_TXRX += changed;
    if (opened_at_first_call) {
        *PRT += 50.0f;
    } else {
        opened_at_first_call = std::tmpfile();
    }
#endif
}
