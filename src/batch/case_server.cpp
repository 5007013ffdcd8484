#include "case_server.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "error_text.h"
#include "last_input_file.h"
#include "output_text.h"
#include "platform_text.h"
#include "process_copy.h"

namespace fsf::batch {

namespace {

constexpr std::string_view kIsolationNames[] = {"process", "fork", "reload"};

// Each message: these three letters, its kind, the case's number (8 bytes)
// and the length of its body (4 bytes), least significant byte first; then
// the body. Another build speaks another version.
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

template <typename T>
std::string number_text(T value) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

template <typename T>
bool parse_number(std::string_view text, T& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// The text up to the next zero byte, taken off the front of `rest`.
std::string_view next_part(std::string_view& rest) {
    const std::string_view part = rest.substr(0, rest.find('\0'));
    rest.remove_prefix(std::min(part.size() + 1, rest.size()));
    return part;
}

std::string path_bytes(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end()) + '\0';
}

std::filesystem::path path_of_bytes(std::string_view bytes) {
    return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
}

}  // namespace

std::string_view isolation_name(Isolation isolation) {
    return kIsolationNames[static_cast<int>(isolation)];
}

std::optional<Isolation> isolation_from_name(std::string_view name) {
    const auto at = std::ranges::find(kIsolationNames, name) - std::begin(kIsolationNames);
    return at < 3 ? std::optional(static_cast<Isolation>(at)) : std::nullopt;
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

std::string message_bytes(const Message& message) {
    std::string out(kMark);
    out += static_cast<char>(message.kind);
    put_number(out, message.id, 8);
    put_number(out, message.body.size(), 4);
    return out + message.body;
}

Taken take_message(std::string& buffer) {
    const std::size_t seen = std::min(buffer.size(), kHeadLength);
    const std::size_t marked = std::min(seen, kMark.size());
    const bool known =
        seen <= kMark.size() || std::string_view("SCRFNWM").find(buffer[3]) != std::string::npos;
    const std::uint64_t length = seen == kHeadLength ? get_number(buffer.substr(12), 4) : 0;
    if (buffer.compare(0, marked, kMark, 0, marked) != 0 || !known || length > kLongestBody) {
        return Failure{"the library wrote on the answer channel: " + std::to_string(buffer.size()) +
                       " bytes that are no answer, \"" + terminal_text(buffer.substr(0, 40)) +
                       "\""};
    }
    if (seen < kHeadLength || buffer.size() < kHeadLength + length) return Taken(std::nullopt);
    Message m{static_cast<Message::Kind>(buffer[3]), get_number(buffer.substr(4), 8),
              buffer.substr(kHeadLength, length)};
    buffer.erase(0, kHeadLength + length);
    return std::optional<Message>(std::move(m));
}

std::string settings_body(const ServerSettings& s) {
    return std::string(isolation_name(s.isolation)) + '\0' + number_text(s.cases) + '\0' +
           number_text(s.copies_ahead) + '\0' + path_bytes(s.library) + path_bytes(s.scratch_dir) +
           path_bytes(s.fallback_dir);
}

std::optional<ServerSettings> settings_from_body(std::string_view body) {
    ServerSettings s;
    const std::optional<Isolation> isolation = isolation_from_name(next_part(body));
    if (!isolation || !parse_number(next_part(body), s.cases)) return std::nullopt;
    if (!parse_number(next_part(body), s.copies_ahead)) return std::nullopt;
    s.isolation = *isolation;
    s.library = path_of_bytes(next_part(body));
    s.scratch_dir = path_of_bytes(next_part(body));
    s.fallback_dir = path_of_bytes(next_part(body));
    if (s.scratch_dir.empty() || !body.empty()) return std::nullopt;
    return s;
}

std::string case_body(const CalculationCase& c) {
    // The scalars in their shortest exact decimal form, then the fields.
    std::string out = number_text(c.CMODE) + '\0' + number_text(c.D_YN) + '\0' +
                      number_text(c.B_DIST) + '\0' + decimal_text(c.PAR4) + '\0';
    for (const FieldDefinition& d : field_definitions()) out += c.get(d.field);
    return out;
}

Outcome<CalculationCase> case_from_body(std::string_view body) {
    CalculationCase c;
    if (!parse_number(next_part(body), c.CMODE) || !parse_number(next_part(body), c.D_YN) ||
        !parse_number(next_part(body), c.B_DIST) || !parse_number(next_part(body), c.PAR4) ||
        body.size() != kFieldsLength) {
        return Failure{"the batch sent no case"};
    }
    for (const FieldDefinition& d : field_definitions()) {
        c.set(d.field, body.substr(0, d.width));
        body.remove_prefix(d.width);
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

// Made absolute against the directory the server started in: a library may
// change the current directory in its call.
std::filesystem::path started_absolute(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(p, ec);
    return ec || p.empty() ? p : full;
}

// The next whole message from `receive`, which appends what comes to
// `inbox`; nothing at the channel's end or where the bytes are no message.
template <typename Receive>
std::optional<Message> next_message(std::string& inbox, Receive receive) {
    for (;;) {
        Taken taken = take_message(inbox);
        if (taken && *taken) return *taken;
        if (!taken || !receive(inbox)) return std::nullopt;
    }
}

class Server {
  public:
    Server(platform::ParentChannel& channel, const ServerSettings& settings,
           const std::filesystem::path& program_dir, std::string inbox)
        : channel_(channel),
          settings_(settings),
          scratch_dir_(started_absolute(settings.scratch_dir)),
          fallback_dir_(started_absolute(settings.fallback_dir)),
          // Exactly the file named: a bare name would go to the system's
          // search and could load another build than the one under test.
          library_(settings.library.empty()
                       ? SharedLibrary::beside_program(started_absolute(program_dir))
                       : SharedLibrary::at_path(started_absolute(settings.library))),
          inbox_(std::move(inbox)) {}

    [[noreturn]] void serve() {
        if (settings_.isolation == Isolation::fork) serve_in_copies();
        if (settings_.isolation == Isolation::reload) serve_reloading();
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
        if (!channel_.send(message_bytes(message))) platform::end_this_process_now(4);
    }

    // A process that the library made by copying this one, and that returned
    // from the call, ends at once: only the caller answers.
    Message run_here(const Message& request) {
        const platform::ProcessId caller = platform::current_process_id();
        Outcome<CalculationCase> c = case_from_body(request.body);
        if (!c) return {Message::Kind::failure, request.id, reason_of(c)};
        CalculationResults results;
        Outcome<> run = calculation_run(*c, scratch_dir_, library_, results, InputCopy::scratch);
        // The library was not called: the case runs again where there is room.
        if (!run && for_want_of_room(reason_of(run))) {
            send({Message::Kind::moved, request.id, reason_of(run)});
            move_to_fallback();
            run = calculation_run(*c, scratch_dir_, library_, results, InputCopy::scratch);
        }
        if (platform::current_process_id() != caller) platform::end_this_process_now(0);
        if (!run) return {Message::Kind::failure, request.id, reason_of(run)};
        return {Message::Kind::results, request.id, results_body(results)};
    }

    // Whether `failure` is this scratch directory's Last_input.txt that could
    // not be written for want of room, with a fallback to go to. The system's
    // words are those the writer gave.
    bool for_want_of_room(const std::string& failure) const {
        if (fallback_dir_.empty() ||
            failure.find(path_text(scratch_dir_ / kLastInputFileName)) == std::string::npos) {
            return false;
        }
#if defined(EDQUOT)
        if (failure.ends_with(": " + platform::errno_text(EDQUOT))) return true;
#endif
        return failure.ends_with(": " + platform::errno_text(ENOSPC));
    }

    void move_to_fallback() {
        if (fallback_dir_.empty()) return;
        std::error_code ec;
        std::filesystem::create_directories(fallback_dir_, ec);
        scratch_dir_ = std::exchange(fallback_dir_, {});
    }

    // A case's way through this program short of the library, on nothing:
    // here, so that what it binds and allocates is there in every copy; in a
    // copy while it waits, so that the pages its case writes are its own
    // already. Only here is Last_input.txt written: the case before a copy's
    // may be writing it.
    void warm_up(bool with_file) {
        struct : CalculationLibrary {
            Outcome<> call(LibraryCells&, char*, std::int32_t) override { return {}; }
        } none;
        CalculationResults results;
        const CalculationCase c = *case_from_body(case_body({}));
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

    // The library loaded, called and unloaded for each case. One that stays,
    // or leaves a thread running in code the unload takes away, hands the
    // cases left to a process each.
    [[noreturn]] void serve_reloading() {
        const std::size_t threads = platform::threads_running();
        while (std::optional<Message> request = next_request()) {
            send(run_here(*request));
            if (platform::threads_running() > threads) {
                not_fresh("the library left a thread running");
            }
            if (!library_.unload_completely()) {
                not_fresh("the library stayed in the worker after it was unloaded");
            }
            send({Message::Kind::ready, 0, {}});
        }
        platform::end_this_process_now(0);
    }

    [[noreturn]] void not_fresh(const std::string& reason) {
        send({Message::Kind::not_fresh, 0, reason});
        platform::end_this_process_now(0);
    }

    // A copy's life: in its turn it reads its case from the batch, tells
    // this process which it took and what stood beside the copies as it
    // began (left by cases that have ended), answers the batch, gives up
    // the turn and ends what its case left.
    void run_in_copy(platform::CopyTurn& turn, platform::MessageLink& notes,
                     platform::ProcessId server) {
        warm_up(false);
        turn.take();
        std::optional<Message> request = next_request();
        if (!request) return;
        std::string before = std::to_string(platform::current_process_id()) + ':';
        for (platform::ProcessId p : platform::children(server)) before += std::to_string(p) + ',';
        notes.send(message_bytes({Message::Kind::run, request->id, before}));
        const bool had_fallback = !fallback_dir_.empty();
        send(run_here(*request));
        // The copies made after this one's move start in the fallback.
        if (had_fallback && fallback_dir_.empty()) {
            notes.send(message_bytes({Message::Kind::moved, request->id, {}}));
        }
        turn.give();
        platform::end_descendants();
    }

    // What the copies told since the last look: the case each took, and the
    // list of the one that began last.
    void read_notes(platform::MessageLink& notes) {
        for (std::string in; notes.receive(in, false); in.clear()) {
            Taken t = take_message(in);
            if (!t || !*t) continue;
            if ((*t)->kind == Message::Kind::moved) move_to_fallback();
            if ((*t)->kind != Message::Kind::run) continue;
            const std::size_t colon = (*t)->body.find(':');
            platform::ProcessId copy = 0;
            parse_number(std::string_view((*t)->body).substr(0, colon), copy);
            if (copies_.count(copy)) copies_[copy] = (*t)->id;
            last_began_ = {copy, ',' + (*t)->body.substr(colon + 1)};
        }
    }

    // A process that left its case's reach (its copy reaps it only until the
    // library says otherwise) comes here, and is ended once its case has:
    // when it stood here as the case running now began, or, where none runs,
    // now. `present` was listed before the notes were read: a stray it holds
    // began in a case whose note has come.
    void end_strays(std::vector<platform::ProcessId> present) {
        const bool one_runs = copies_.count(last_began_.first) != 0;
        std::erase_if(present, [&](platform::ProcessId p) {
            return copies_.count(p) != 0 ||
                   (one_runs &&
                    last_began_.second.find(',' + std::to_string(p) + ',') == std::string::npos);
        });
        platform::end_processes(present);
    }

    // Each case fails with `reason`: no copy can be made.
    [[noreturn]] void fail_every_case(const std::string& reason) {
        while (std::optional<Message> request = next_request()) {
            send({Message::Kind::failure, request->id,
                  "no copy of the worker could be made for the case: " + reason});
        }
        platform::end_this_process_now(0);
    }

    // The library loaded once, here, and never called here: each case runs
    // in a copy of this process made ahead of it, the copies taking turns.
    // This process is woken only by a copy's end, and fails the case of one
    // that ended badly.
    [[noreturn]] void serve_in_copies() {
        const auto before = platform::process_state();
        // A library that cannot be loaded fails each case with the reason.
        if (!library_.load()) serve_here(0);
        if (Outcome<> fresh = platform::copies_fresh(*before, *platform::process_state()); !fresh) {
            // Loaded just now, it is fresh for one case.
            send({Message::Kind::not_fresh, 0, reason_of(fresh)});
            serve_here(1);
        }
        warm_up(true);
        Outcome<platform::CopyTurn> turn = platform::CopyTurn::make();
        auto notes = platform::MessageLink::pair();
        if (!turn || !notes) fail_every_case(turn ? reason_of(notes) : reason_of(turn));
        const platform::ProcessId server = platform::current_process_id();
        for (;;) {
            while (copies_.size() < std::max(2u, settings_.copies_ahead)) {
                Outcome<platform::ProcessId> pid = platform::copy_this_process();
                if (!pid && copies_.empty()) fail_every_case(reason_of(pid));
                if (!pid) break;
                if (*pid == 0) {
                    run_in_copy(*turn, notes->first, server);
                    platform::end_this_process_now(0);
                }
                copies_[*pid] = 0;
            }
            const auto [ended, end] = platform::next_child_end();
            // Its copies lost (nothing to wait for): the batch starts another.
            if (ended == 0) platform::end_this_process_now(1);
            std::vector<platform::ProcessId> present = platform::children();
            read_notes(notes->second);
            if (const auto copy = copies_.find(ended); copy != copies_.end()) {
                const std::uint64_t id = copy->second;
                copies_.erase(copy);
                // A copy that took no case found the batch gone.
                if (id == 0) platform::end_this_process_now(0);
                // The batch takes a case's first answer only: this one, for a
                // copy that ended badly after its answer, is left unread.
                if (!end.clean()) send({Message::Kind::failure, id, end_reason(end)});
            }
            end_strays(std::move(present));
        }
    }

    platform::ParentChannel& channel_;
    ServerSettings settings_;
    std::filesystem::path scratch_dir_;
    std::filesystem::path fallback_dir_;  // empty once moved there, or where there is none
    SharedLibrary library_;
    std::string inbox_;
    // The copies alive, each with the case it took (0: none yet).
    std::map<platform::ProcessId, std::uint64_t> copies_;
    // The copy that began a case last, and what stood here as it began.
    std::pair<platform::ProcessId, std::string> last_began_;
};

}  // namespace

void serve_cases(std::string_view channel_text, const std::filesystem::path& program_dir) {
    Outcome<platform::ParentChannel> channel = platform::ParentChannel::take(channel_text);
    if (!channel) {
        std::cerr << "the case server's channel: " << reason_of(channel) << "\n";
        platform::end_this_process_now(2);
    }
    // Before the library is loaded, which may start processes and threads.
    channel->end_with_parent();
    platform::adopt_orphans();
    std::string inbox;
    std::optional<Message> first =
        next_message(inbox, [&](std::string& in) { return channel->receive(in); });
    std::optional<ServerSettings> settings;
    if (first && first->kind == Message::Kind::settings) settings = settings_from_body(first->body);
    if (!settings) {
        std::cerr << "the case server was not told its settings\n";
        platform::end_this_process_now(2);
    }
    Server(*channel, *settings, program_dir, std::move(inbox)).serve();
}

}  // namespace fsf::batch
