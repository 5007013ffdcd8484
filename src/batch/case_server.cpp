#include "case_server.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <type_traits>
#include <utility>
#include <vector>

#include "error_text.h"
#include "last_input_file.h"
#include "linked_process.h"
#include "output_text.h"
#include "platform_text.h"
#include "process_copy.h"

namespace fsf::batch {

std::string_view isolation_name(Isolation isolation) {
    switch (isolation) {
        case Isolation::fork:
            return "fork";
        case Isolation::reload:
            return "reload";
        case Isolation::process:
            break;
    }
    return "process";
}

std::optional<Isolation> isolation_from_name(std::string_view name) {
    for (Isolation i : {Isolation::process, Isolation::fork, Isolation::reload}) {
        if (name == isolation_name(i)) return i;
    }
    return std::nullopt;
}

Isolation fresh_isolation() {
    return platform::process_copies_available() ? Isolation::fork : Isolation::reload;
}

std::string end_reason(const platform::ProcessEnd& end) {
    switch (end.kind) {
        case platform::ProcessEnd::Kind::signalled:
            return "the worker ended by " + platform::signal_text(end.value);
        case platform::ProcessEnd::Kind::lost:
            return end.failure;
        case platform::ProcessEnd::Kind::exited:
            break;
    }
    return "the worker ended with exit status " + std::to_string(end.value) + " without results";
}

namespace {

// Each message: these three letters, its kind, the case's number (8 bytes)
// and the length of its body (4 bytes), least significant byte first; then
// the body. A program of another build speaks another version.
constexpr std::string_view kMark = "FS1";
constexpr std::size_t kHeadLength = 16;
constexpr std::size_t kLongestBody = 1 << 20;

void put_number(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint64_t get_number(std::string_view in, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(in[i]);
    return value;
}

bool known_kind(char kind) {
    return std::string_view("SCRFNWM").find(kind) != std::string_view::npos;
}

template <typename T>
std::string number_text(T value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc{} ? std::string(buffer, end) : std::string("0");
}

template <typename T>
bool parse_number(std::string_view text, T& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// The texts between the zero bytes of `body`.
std::vector<std::string_view> parts_of(std::string_view body) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t zero = body.find('\0', at);
        parts.push_back(body.substr(at, zero == std::string_view::npos ? zero : zero - at));
        if (zero == std::string_view::npos) return parts;
        at = zero + 1;
    }
}

std::string path_bytes(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path path_of_bytes(std::string_view bytes) {
    return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
}

}  // namespace

std::string message_bytes(const Message& message) {
    std::string out(kMark);
    out += static_cast<char>(message.kind);
    put_number(out, message.id, 8);
    put_number(out, message.body.size(), 4);
    return out + message.body;
}

Taken take_message(std::string& buffer) {
    const std::size_t seen = std::min(buffer.size(), kHeadLength);
    const bool marked = std::string_view(buffer).substr(0, std::min(seen, kMark.size())) ==
                        kMark.substr(0, std::min(seen, kMark.size()));
    const bool known = seen <= kMark.size() || known_kind(buffer[kMark.size()]);
    const std::uint64_t length = seen == kHeadLength ? get_number(buffer.substr(12), 4) : 0;
    if (!marked || !known || length > kLongestBody) {
        return {std::nullopt,
                "the library wrote on the answer channel: " + std::to_string(buffer.size()) +
                    " bytes that are no answer, \"" + terminal_text(buffer.substr(0, 40)) + "\""};
    }
    if (seen < kHeadLength || buffer.size() < kHeadLength + length) return {};
    Message m{static_cast<Message::Kind>(buffer[3]), get_number(buffer.substr(4), 8),
              buffer.substr(kHeadLength, length)};
    buffer.erase(0, kHeadLength + length);
    return {std::move(m), std::nullopt};
}

std::string settings_body(const ServerSettings& settings) {
    std::string out(isolation_name(settings.isolation));
    out += '\0' + number_text(settings.cases) + '\0' + path_bytes(settings.library) + '\0';
    return out + path_bytes(settings.scratch_dir) + '\0' + path_bytes(settings.fallback_dir);
}

std::optional<ServerSettings> settings_from_body(std::string_view body) {
    const std::vector<std::string_view> parts = parts_of(body);
    ServerSettings s;
    std::optional<Isolation> isolation;
    if (parts.size() != 5 || !(isolation = isolation_from_name(parts[0])) ||
        !parse_number(parts[1], s.cases) || parts[3].empty()) {
        return std::nullopt;
    }
    s.isolation = *isolation;
    if (!parts[2].empty()) s.library = path_of_bytes(parts[2]);
    s.scratch_dir = path_of_bytes(parts[3]);
    if (!parts[4].empty()) s.fallback_dir = path_of_bytes(parts[4]);
    return s;
}

std::string case_body(const CalculationCase& c) {
    // The scalars in their shortest exact decimal form, then the fields.
    std::string out = number_text(c.CMODE) + ',' + number_text(c.D_YN) + ',' +
                      number_text(c.B_DIST) + ',' + decimal_text(c.PAR4) + '\0';
    for (const FieldDefinition& d : field_definitions()) out += c.get(d.field);
    return out;
}

std::variant<CalculationCase, std::string> case_from_body(std::string_view body) {
    CalculationCase c;
    const std::size_t zero = body.find('\0');
    std::vector<std::string_view> scalars;
    for (std::size_t at = 0; zero != std::string_view::npos;) {
        const std::size_t comma = std::min(body.find(',', at), zero);
        scalars.push_back(body.substr(at, comma - at));
        if (comma == zero) break;
        at = comma + 1;
    }
    if (scalars.size() != 4 || !parse_number(scalars[0], c.CMODE) ||
        !parse_number(scalars[1], c.D_YN) || !parse_number(scalars[2], c.B_DIST) ||
        !parse_number(scalars[3], c.PAR4) || body.size() - zero - 1 != kFieldsLength) {
        return std::string("the batch sent no case");
    }
    std::size_t at = zero + 1;
    for (const FieldDefinition& d : field_definitions()) {
        c.set(d.field, body.substr(at, d.width));
        at += d.width;
    }
    return c;
}

// Batch and server are one program: the cells travel as they lie in memory.
static_assert(std::is_trivially_copyable_v<LibraryCells>);

std::string results_body(const CalculationResults& results) {
    std::string out(sizeof(LibraryCells), '\0');
    std::memcpy(out.data(), &results.cells, sizeof(LibraryCells));
    return out + results.INTSTR;
}

std::optional<CalculationResults> results_from_body(std::string_view body) {
    if (body.size() != sizeof(LibraryCells) + kRecordLength) return std::nullopt;
    CalculationResults results;
    std::memcpy(&results.cells, body.data(), sizeof(LibraryCells));
    results.INTSTR = std::string(body.substr(sizeof(LibraryCells)));
    return results;
}

namespace {

// A path as the server was told it, made absolute against the directory it
// started in: a library may change the current directory in its call.
std::filesystem::path started_absolute(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(p, ec);
    return ec ? p : full;
}

// The next whole message from `receive`, which adds what comes to `inbox`;
// nothing at the channel's end or where the bytes are no message.
template <typename Receive>
std::optional<Message> next_message(std::string& inbox, Receive receive) {
    for (;;) {
        Taken taken = take_message(inbox);
        if (taken.message) return taken.message;
        if (taken.junk || !receive(inbox)) return std::nullopt;
    }
}

class Server {
  public:
    Server(platform::ParentChannel& channel, const ServerSettings& settings,
           const std::filesystem::path& program_dir, std::string inbox)
        : channel_(channel),
          settings_(settings),
          scratch_dir_(started_absolute(settings.scratch_dir)),
          fallback_dir_(settings.fallback_dir.empty() ? std::filesystem::path()
                                                      : started_absolute(settings.fallback_dir)),
          // Exactly the file named: a bare name would go to the system's
          // search and could load another build than the one under test.
          library_(settings.library.empty()
                       ? SharedLibrary::beside_program(started_absolute(program_dir))
                       : SharedLibrary::at_path(started_absolute(settings.library))),
          inbox_(std::move(inbox)) {}

    [[noreturn]] void serve() {
        switch (settings_.isolation) {
            case Isolation::fork:
                serve_in_copies();
            case Isolation::reload:
                serve_reloading();
            case Isolation::process:
                break;
        }
        serve_here(settings_.cases);
    }

  private:
    std::optional<Message> next_request() {
        return next_message(inbox_, [this](std::string& in) { return channel_.receive(in); });
    }

    void send(const Message& message) {
        // What the library printed comes out before the answer is in.
        std::fflush(stdout);
        std::fflush(stderr);
        if (channel_.send(message_bytes(message))) platform::end_this_process_now(4);
    }

    // Runs the case here. A process that the library made by copying this
    // one, and that returned from the call, ends at once: only the process
    // that called answers.
    Message run_here(const Message& request) {
        const platform::ProcessId caller = platform::current_process_id();
        auto c = case_from_body(request.body);
        if (auto* problem = std::get_if<std::string>(&c)) {
            return {Message::Kind::failure, request.id, *problem};
        }
        CalculationResults results;
        Outcome<> run = calculation_run(std::get<CalculationCase>(c), scratch_dir_, library_,
                                        results, InputCopy::scratch);
        // The library was not called: the case runs again where there is room.
        if (!run && for_want_of_room(reason_of(run))) {
            send({Message::Kind::moved, request.id, reason_of(run)});
            move_to_fallback();
            run = calculation_run(std::get<CalculationCase>(c), scratch_dir_, library_, results,
                                  InputCopy::scratch);
        }
        if (platform::current_process_id() != caller) platform::end_this_process_now(0);
        if (!run) return {Message::Kind::failure, request.id, reason_of(run)};
        return {Message::Kind::results, request.id, results_body(results)};
    }

    // Whether `failure` is the scratch directory's Last_input.txt that could
    // not be written for want of room, where there is a fallback to go to.
    // The system's words are those the writer gave, made by the same call.
    bool for_want_of_room(const std::string& failure) const {
        if (fallback_dir_.empty() ||
            failure.find(path_text(scratch_dir_ / kLastInputFileName)) == std::string::npos) {
            return false;
        }
        for (int error : {
                 ENOSPC,
#if defined(EDQUOT)
                     EDQUOT
#endif
             }) {
            if (failure.ends_with(": " + platform::errno_text(error))) return true;
        }
        return false;
    }

    // From here on the cases write in the fallback; once only.
    void move_to_fallback() {
        if (fallback_dir_.empty()) return;
        std::error_code ec;
        std::filesystem::create_directories(fallback_dir_, ec);
        scratch_dir_ = std::exchange(fallback_dir_, {});
    }

    // A case's way through this program short of the library, taken on
    // nothing: here, so that what it binds and allocates is there in every
    // copy; in a copy while it waits for its case, so that the pages its
    // case writes are its own before the case comes. Only here is
    // Last_input.txt written: the case before a copy's may be writing it.
    void warm_up(bool with_file) {
        class NoLibrary : public CalculationLibrary {
          public:
            Outcome<> call(LibraryCells&, char*, std::int32_t) override { return {}; }
        } none;
        CalculationResults results;
        const CalculationCase c = std::get<CalculationCase>(case_from_body(case_body({})));
        if (with_file) {
            (void)calculation_run(c, scratch_dir_, none, results, InputCopy::scratch);
        } else {
            results.INTSTR = c.compose_intstr();
            (void)last_input_contents(c, results.INTSTR);
        }
        std::string bytes = message_bytes({Message::Kind::results, 0, results_body(results)});
        (void)take_message(bytes);
    }

    // `count` cases (0: every one that comes) with one load of the library.
    [[noreturn]] void serve_here(std::uint32_t count) {
        for (std::uint32_t k = 0; count == 0 || k < count; ++k) {
            std::optional<Message> request = next_request();
            if (!request) break;
            send(run_here(*request));
        }
        platform::end_this_process_now(0);
    }

    // The library loaded, called and unloaded completely for each case. A
    // library that stays, or leaves a thread that would run on in code the
    // unload takes away, hands the cases left to a process each.
    [[noreturn]] void serve_reloading() {
        const std::size_t threads = platform::threads_running();
        for (;;) {
            std::optional<Message> request = next_request();
            if (!request) platform::end_this_process_now(0);
            send(run_here(*request));
            if (platform::threads_running() > threads) {
                not_fresh("the library left a thread running");
            }
            if (!library_.unload_completely()) {
                not_fresh("the library stayed in the worker after it was unloaded");
            }
            send({Message::Kind::ready, 0, {}});
        }
    }

    [[noreturn]] void not_fresh(const std::string& reason) {
        send({Message::Kind::not_fresh, 0, reason});
        platform::end_this_process_now(0);
    }

    // The library loaded once, here, and never called here: each case runs
    // in a copy of this process made for it while the case before it runs.
    // A copy reads its case from the batch itself once started, tells this
    // process which it took, answers the batch itself and starts the next
    // copy: from one case to the next nothing waits for this process, which
    // only fails the case of a copy that ended badly.
    [[noreturn]] void serve_in_copies() {
        const auto before = platform::process_state();
        // A library that cannot be loaded fails each case with the reason.
        if (!library_.load()) serve_here(0);
        if (std::optional<std::string> obstacle =
                platform::copy_obstacle(*before, *platform::process_state())) {
            // Loaded just now, it is fresh for one case.
            send({Message::Kind::not_fresh, 0, *obstacle});
            serve_here(1);
        }
        warm_up(true);
        platform::CopyMaker maker;
        const platform::ProcessId server = platform::current_process_id();
        auto make_copy = [&] {
            return maker.make(
                [this] { warm_up(false); },
                [this, server](platform::CopyLink& link) {
                    std::optional<Message> request = next_request();
                    if (!request) return;
                    // Which case it took, and what stood beside
                    // the copies as it began: left by cases
                    // that have ended.
                    std::string before;
                    for (platform::ProcessId p : platform::children(server)) {
                        before += std::to_string(p) + ',';
                    }
                    link.send(message_bytes({Message::Kind::run, request->id, before}));
                    const bool had_fallback = !fallback_dir_.empty();
                    send(run_here(*request));
                    // The copies made after this one's move start in the
                    // fallback, told so by this note.
                    if (had_fallback && fallback_dir_.empty()) {
                        link.send(message_bytes({Message::Kind::moved, request->id, {}}));
                    }
                    link.start_next();
                    platform::end_descendants();
                });
        };
        // Two made ahead: making one takes longer than a case, and the next
        // is made only once the one before has ended.
        struct Ahead {
            std::variant<platform::ProcessCopy, std::string> copy;
            std::string notes;  // what it sent so far
        };
        std::deque<Ahead> ahead;
        auto start_first = [&] {
            while (ahead.size() < 2) ahead.push_back({make_copy(), {}});
            if (auto* copy = std::get_if<platform::ProcessCopy>(&ahead.front().copy)) {
                copy->start();
            }
        };
        // A process that left a case's reach (its copy is its reaper only
        // until the library says otherwise) comes here. It is ended once its
        // case has: when it stood here as the next copy began its case, or,
        // where the next has not begun, as the last one ended.
        auto end_strays = [&] {
            std::vector<platform::ProcessId> due = platform::children();
            std::optional<std::string> at_next_start;
            if (!ahead.empty()) {
                if (auto* next = std::get_if<platform::ProcessCopy>(&ahead.front().copy)) {
                    while (next->receive(ahead.front().notes, false)) {
                    }
                    std::string notes = ahead.front().notes;
                    if (Taken t = take_message(notes); t.message) at_next_start = t.message->body;
                }
            }
            std::erase_if(due, [&](platform::ProcessId p) {
                for (const Ahead& a : ahead) {
                    auto* copy = std::get_if<platform::ProcessCopy>(&a.copy);
                    if (copy && copy->id() == p) return true;
                }
                return at_next_start &&
                       (',' + *at_next_start).find(',' + std::to_string(p) + ',') ==
                           std::string::npos;
            });
            platform::end_processes(due);
        };
        start_first();
        for (;;) {
            Ahead next = std::move(ahead.front());
            ahead.pop_front();
            if (auto* reason = std::get_if<std::string>(&next.copy)) {
                // No copy to take the next case: it fails here.
                std::optional<Message> request = next_request();
                if (!request) platform::end_this_process_now(0);
                send({Message::Kind::failure, request->id,
                      "no copy of the worker could be made for the case: " + *reason});
                start_first();
                continue;
            }
            platform::ProcessCopy& current = std::get<platform::ProcessCopy>(next.copy);
            // Woken only by the copy's end: which case it took waits on the
            // link meanwhile. What the case left behind that came to this
            // process is ended first: it might hold the link open.
            const platform::ProcessEnd end = *current.end(true);
            end_strays();
            std::optional<Message> took =
                next_message(next.notes, [&](std::string& in) { return current.receive(in); });
            // A copy that took no case found the batch gone.
            if (!took) platform::end_this_process_now(0);
            while (current.receive(next.notes, false)) {
            }
            for (Taken t; (t = take_message(next.notes)).message;) {
                if (t.message->kind == Message::Kind::moved) move_to_fallback();
            }
            // The batch takes a case's first answer only: this one, for a copy
            // that ended badly after its answer, is left unread.
            if (end.kind != platform::ProcessEnd::Kind::exited || end.value != 0) {
                send({Message::Kind::failure, took->id, end_reason(end)});
            }
            // Started already by a copy that answered; here for one that did not.
            start_first();
        }
    }

    platform::ParentChannel& channel_;
    ServerSettings settings_;
    std::filesystem::path scratch_dir_;
    std::filesystem::path fallback_dir_;  // empty once moved there, or where there is none
    SharedLibrary library_;
    std::string inbox_;
};

}  // namespace

void serve_cases(std::string_view channel_text, const std::filesystem::path& program_dir) {
    auto taken = platform::ParentChannel::take(channel_text);
    if (auto* reason = std::get_if<std::string>(&taken)) {
        std::cerr << "the case server's channel: " << *reason << "\n";
        platform::end_this_process_now(2);
    }
    platform::ParentChannel& channel = std::get<platform::ParentChannel>(taken);
    // Before the library is loaded, which may start processes and threads.
    channel.end_with_parent();
    platform::adopt_orphans();
    std::string inbox;
    std::optional<Message> first =
        next_message(inbox, [&](std::string& in) { return channel.receive(in); });
    std::optional<ServerSettings> settings;
    if (first && first->kind == Message::Kind::settings) settings = settings_from_body(first->body);
    if (!settings) {
        std::cerr << "the case server was not told its settings\n";
        platform::end_this_process_now(2);
    }
    Server(channel, *settings, program_dir, std::move(inbox)).serve();
}

}  // namespace fsf::batch
