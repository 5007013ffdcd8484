/*
 * Defines the text that passes between the batch and its workers, in both directions. A case
 * travels out as four scalars and one run of hex digits, made by case_arguments() and read back by
 * case_from_arguments(). An answer travels back as lines: a head that names the token and the
 * process, then either a failure or every cell and the record, then an end line.
 * answers_from_text() cuts a stream of such answers apart, and case_answers() matches them to the
 * tokens asked for. Each reader refuses whatever its writer would not have produced in shape,
 * rather than filling gaps.
 */
#include "worker_protocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "last_input_file.h"

namespace fsf::batch {

namespace {

// The version after the name changes with every change of what an answer
// holds, so that a worker of another build is refused rather than misread.
constexpr std::string_view kMagic = "fieldstrength-batch worker 2";
constexpr std::string_view kEnd = "end";

using CellPointer =
    std::variant<std::int32_t LibraryCells::*, float LibraryCells::*, double LibraryCells::*>;
// Ties a name in the answer to a member of LibraryCells, whichever of the three types it has.
// Writer and reader both go through this one table, so a cell added here is sent, expected and
// checked without further code.
struct Cell {
    std::string_view name;
    CellPointer pointer;
};

// Every cell the result forms read, and the scalars as the library left them.
const Cell kCells[] = {
    {"CMODE", &LibraryCells::CMODE},
    {"D_YN", &LibraryCells::D_YN},
    {"B_DIST", &LibraryCells::B_DIST},
    {"PAR4", &LibraryCells::PAR4},
    {"D_TXRX", &LibraryCells::D_TXRX},
    {"H_TX_TDB", &LibraryCells::H_TX_TDB},
    {"ERR_VALUE", &LibraryCells::ERR_VALUE},
    {"HEFF", &LibraryCells::HEFF},
    {"DH", &LibraryCells::DH},
    {"CDH", &LibraryCells::CDH},
    {"FS", &LibraryCells::FS},
    {"PERMFS", &LibraryCells::PERMFS},
    {"PRT", &LibraryCells::PRT},
    {"PROTM", &LibraryCells::PROTM},
    {"FS_LINE", &LibraryCells::FS_LINE},
    {"BORDIS", &LibraryCells::BORDIS},
    {"BORDIR", &LibraryCells::BORDIR},
};

// to_chars ignores the locale and writes a floating-point number in the shortest form that reads
// back as the same value, so finite cells cross the channel unchanged.
template <typename T>
std::string number_text(T value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc{} ? std::string(buffer, end) : std::string("0");
}

// The whole text must be the number: "12x", an empty text and a leading blank are all refused.
// "12x" still stores 12 before false is returned, so a caller must drop the value on failure.
template <typename T>
bool parse_number(std::string_view text, T& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// Gives one part more than there are separators: "a,,b" gives three parts with an empty one in the
// middle, and an empty text gives one empty part. The parts are views into `text`, which must
// outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    for (;;) {
        std::size_t j = text.find(separator, i);
        parts.push_back(text.substr(i, j == std::string_view::npos ? j : j - i));
        if (j == std::string_view::npos) return parts;
        i = j + 1;
    }
}

}  // namespace

std::string hex_encoded(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        // Where char is signed, a byte such as 0xE9 is negative, and shifting it would index
        // outside the digits; as unsigned it gives "e9".
        auto b = static_cast<unsigned char>(ch);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Takes digits of either case. An empty text decodes to an empty string, not to nothing, so
// callers check the length themselves.
std::optional<std::string> hex_decoded(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    auto digit = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// The fields are joined without separators in the order of field_definitions(), and the reader
// cuts them by width, so each text must fill its field exactly or all later ones shift.
CaseArguments case_arguments(const CalculationCase& c) {
    std::string fields;
    for (const FieldDefinition& d : field_definitions()) fields += c.get(d.field);
    return {number_text(c.CMODE) + ',' + number_text(c.D_YN) + ',' + number_text(c.B_DIST) + ',' +
                decimal_text(c.PAR4),
            hex_encoded(fields)};
}

std::variant<CalculationCase, std::string> case_from_arguments(const CaseArguments& arguments) {
    CalculationCase c;
    auto scalars = split(arguments.scalars, ',');
    if (scalars.size() != 4 || !parse_number(scalars[0], c.CMODE) ||
        !parse_number(scalars[1], c.D_YN) || !parse_number(scalars[2], c.B_DIST) ||
        !parse_number(scalars[3], c.PAR4)) {
        return std::string("the scalars are not four numbers: ") + arguments.scalars;
    }
    auto fields = hex_decoded(arguments.fields);
    // Checked before the loop cuts the text by width: fields of widths 3 and 2 are taken at
    // offsets 0 and 3, and an offset past the end would make substr throw.
    if (!fields || fields->size() != kFieldsLength) {
        return std::string("the fields are not ") + std::to_string(kFieldsLength) +
               " characters in hex digits";
    }
    std::size_t at = 0;
    for (const FieldDefinition& d : field_definitions()) {
        c.set(d.field, std::string_view(*fields).substr(at, d.width));
        at += d.width;
    }
    return c;
}

// Highest byte first and always 16 digits: 258 becomes "0000000000000102".
std::string token_text(std::uint64_t token) {
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(token >> (56 - 8 * i));
    return hex_encoded(bytes);
}

std::optional<std::uint64_t> token_from_text(std::string_view text) {
    std::optional<std::string> bytes = hex_decoded(text);
    if (!bytes || bytes->size() != 8) return std::nullopt;
    std::uint64_t token = 0;
    // Without the unsigned cast a byte from 0x80 up could be sign-extended and set all the higher
    // bits of the token.
    for (char ch : *bytes) token = token << 8 | static_cast<unsigned char>(ch);
    return token;
}

namespace {

// The first lines of every answer: the magic, the token, the process.
std::string answer_head(const AnswerOrigin& origin) {
    // answer_from_text() finds these three lines by their position, so their order is part of the
    // format.
    return std::string(kMagic) + "\ntoken " + token_text(origin.token) + "\nprocess " +
           std::to_string(origin.process) + "\n";
}

}  // namespace

std::string results_text(const CalculationResults& results, const AnswerOrigin& origin) {
    std::string out = answer_head(origin);
    for (const Cell& cell : kCells) {
        out += std::string(cell.name) + " ";
        std::visit([&](auto pointer) { out += number_text(results.cells.*pointer); }, cell.pointer);
        out += "\n";
    }
    // In hex, since a line feed among the record's bytes would otherwise split the line.
    out += "INTSTR " + hex_encoded(results.INTSTR) + "\n";
    out += std::string(kEnd) + "\n";
    return out;
}

std::string failure_text(std::string_view failure, const AnswerOrigin& origin) {
    // One line: a line end in the text would end the answer early.
    std::string line(failure);
    for (char& ch : line) {
        if (ch == '\n' || ch == '\r') ch = ' ';
    }
    return answer_head(origin) + "failure " + line + "\n" + std::string(kEnd) + "\n";
}

// Reads exactly one answer, from its magic to the line feed after its end line, and gives nothing
// if any part of it is off.
std::optional<WorkerAnswer> answer_from_text(std::string_view text) {
    auto lines = split(text, '\n');
    // The answer ends with "end" and a line feed, so the last part is empty.
    if (lines.size() < 5 || lines[0] != kMagic || !lines.back().empty() ||
        lines[lines.size() - 2] != kEnd) {
        return std::nullopt;
    }
    lines.pop_back();
    lines.pop_back();
    WorkerAnswer answer;
    std::optional<std::uint64_t> token;
    if (lines[1].starts_with("token ")) token = token_from_text(lines[1].substr(6));
    if (!token || !lines[2].starts_with("process ") ||
        !parse_number(lines[2].substr(8), answer.origin.process)) {
        return std::nullopt;
    }
    answer.origin.token = *token;
    // Drops the token and process lines, so the body starts at index 1, behind the magic.
    lines.erase(lines.begin() + 1, lines.begin() + 3);
    // A failure must be the whole body; beside other lines it falls through to the loop, which
    // knows no cell of that name and refuses the answer.
    if (lines.size() == 2 && lines[1].starts_with("failure ")) {
        answer.failure = std::string(lines[1].substr(8));
        return answer;
    }
    CalculationResults results;
    // Each cell and the record exactly once: a repeated line would hide a
    // missing one.
    std::array<bool, std::size(kCells)> found{};
    bool record = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::size_t blank = lines[i].find(' ');
        if (blank == std::string_view::npos) return std::nullopt;
        std::string_view name = lines[i].substr(0, blank);
        std::string_view value = lines[i].substr(blank + 1);
        if (name == "INTSTR") {
            auto bytes = hex_decoded(value);
            if (!bytes || bytes->size() != kRecordLength || record) return std::nullopt;
            results.INTSTR = std::move(*bytes);
            record = true;
            continue;
        }
        std::size_t k = 0;
        while (k < std::size(kCells) && kCells[k].name != name) ++k;
        if (k == std::size(kCells) || found[k]) return std::nullopt;
        // The member's type decides how the value is read, so "1.5" is refused for an integer
        // cell.
        bool ok =
            std::visit([&](auto pointer) { return parse_number(value, results.cells.*pointer); },
                       kCells[k].pointer);
        if (!ok) return std::nullopt;
        found[k] = true;
    }
    // Also refuses an answer with an empty body, which gets here without the loop having run.
    if (!record || std::find(found.begin(), found.end(), false) != found.end()) {
        return std::nullopt;
    }
    answer.results = std::move(results);
    return answer;
}

// Gives the position just after the end line: in "abc\nend\nxyz" the match is at 3 and the result
// is 8. npos means that no complete answer has arrived yet from `from` on. A failure that reads
// "end" does not match, as "failure " stands before it on its line.
std::size_t next_answer_end(std::string_view text, std::size_t from) {
    constexpr std::string_view end_line = "\nend\n";
    static_assert(end_line.substr(1, 3) == kEnd);
    const std::size_t at = text.find(end_line, from);
    return at == std::string_view::npos ? at : at + end_line.size();
}

// Stops at the first answer that is unfinished or malformed; those before it are kept, and nothing
// after it is looked at.
std::vector<WorkerAnswer> answers_from_text(std::string_view text) {
    std::vector<WorkerAnswer> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t to = next_answer_end(text, from);
        if (to == std::string_view::npos) return out;
        std::optional<WorkerAnswer> answer = answer_from_text(text.substr(from, to - from));
        if (!answer) return out;
        out.push_back(std::move(*answer));
        from = to;
    }
}

// Entry i of the result belongs to tokens[i], and the result is shorter than `tokens` while cases
// are unanswered. With tokens 5 and 9 and worker 40, an answer 5 from 40 fills entry 0, a further
// 5 from 41 turns that entry into a failure, and 9 from 40 fills entry 1. The tokens must differ
// from each other, or the answer to the later of two equal ones would count as a second answer to
// the earlier.
std::vector<WorkerAnswer> case_answers(std::string_view output,
                                       const std::vector<std::uint64_t>& tokens,
                                       std::uint64_t worker) {
    std::vector<WorkerAnswer> out;
    auto refused = [](std::string_view reason, std::uint64_t token, std::uint64_t process) {
        WorkerAnswer a;
        a.failure = std::string(reason);
        a.origin = {token, process};
        return a;
    };
    for (const WorkerAnswer& answer : answers_from_text(output)) {
        const bool own = answer.origin.process == worker;
        // A case answered already: a second answer, the worker's or one from
        // another process, fails it (the first reason found stays).
        const auto done = tokens.begin() + static_cast<std::ptrdiff_t>(out.size());
        // Searches only the tokens that already have an entry; one still to come is judged against
        // the expected token below.
        const auto earlier = std::find(tokens.begin(), done, answer.origin.token);
        if (earlier != done) {
            WorkerAnswer& a = out[static_cast<std::size_t>(earlier - tokens.begin())];
            if (a.failure != kAnswerOfAnotherProcess && a.failure != kAnsweredTwice) {
                a = refused(own ? kAnsweredTwice : kAnswerOfAnotherProcess, a.origin.token,
                            answer.origin.process);
            }
            continue;
        }
        // Beyond what was asked: it cannot be any case's answer.
        if (out.size() == tokens.size()) continue;
        const std::uint64_t expected = tokens[out.size()];
        if (!own) {
            // A refused answer still takes up the entry, under the expected token, so that the
            // entries after it stay in line with their cases.
            out.push_back(refused(kAnswerOfAnotherProcess, expected, answer.origin.process));
        } else if (answer.origin.token != expected) {
            out.push_back(refused(kAnswerOfAnotherCase, expected, answer.origin.process));
        } else {
            out.push_back(answer);
        }
    }
    return out;
}

}  // namespace fsf::batch
