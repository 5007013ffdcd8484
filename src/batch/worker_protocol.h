// What passes between the batch and a worker: the calculation case on the
// worker's command line, its results as text on the worker's answer channel.
// Numbers travel in their shortest exact decimal form, so the parent formats
// from exactly the cells the library left. Each case carries a token of its
// own that its answer repeats, and each answer names the process that wrote
// it: an answer of another case, a second one, or one from a process that a
// library made by copying the worker is known for what it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "calculation_case.h"
#include "calculation_run.h"

namespace fsf::batch {

// "CMODE,D_YN,B_DIST,PAR4" and the 374 characters of the 38 fields as hex
// digits (any 8-bit character survives the command line that way).
// The token is a fresh random number for each case that a worker is asked.
struct CaseArguments {
    std::string scalars;
    std::string fields;
    std::uint64_t token = 0;
};
CaseArguments case_arguments(const CalculationCase& c);
// A failure text when the arguments are not what case_arguments() makes.
std::variant<CalculationCase, std::string> case_from_arguments(const CaseArguments& arguments);

// A token as it travels: 16 hex digits.
std::string token_text(std::uint64_t token);
std::optional<std::uint64_t> token_from_text(std::string_view text);

// Whose answer it is: the case's token, and the number of the process that
// wrote it.
struct AnswerOrigin {
    std::uint64_t token = 0;
    std::uint64_t process = 0;
};

// The worker's answer: the results, or the failure that calculation_run
// reported (the library missing, Last_input.txt not writable).
std::string results_text(const CalculationResults& results, const AnswerOrigin& origin);
std::string failure_text(std::string_view failure, const AnswerOrigin& origin);

struct WorkerAnswer {
    std::optional<CalculationResults> results;  // when the run succeeded
    std::string failure;                        // otherwise
    AnswerOrigin origin;
};
// Nothing when the text is not a complete answer (a worker that ended while
// writing it, or wrote something else).
std::optional<WorkerAnswer> answer_from_text(std::string_view text);
// The complete answers at the start of a worker's output, in their order,
// for a worker that ran several cases; what follows the last complete one
// (an answer cut short by a crash) is left out. An answer that is complete
// but no answer ends the list.
std::vector<WorkerAnswer> answers_from_text(std::string_view text);
// Just past the end of the first answer text that ends after `from` in a
// worker's output, unread; npos while none has. A look for progress that
// costs no reading of answers.
std::size_t next_answer_end(std::string_view text, std::size_t from);

// Why a case whose answers do not add up fails.
inline constexpr std::string_view kAnsweredTwice = "the library answered twice for this case";
inline constexpr std::string_view kAnswerOfAnotherProcess =
    "an answer came from another process than the worker";
inline constexpr std::string_view kAnswerOfAnotherCase =
    "an answer came that carried another token than this case's";

// The answer that counts for each case of a worker, in the order of
// `tokens`, as far as the worker got: the answers are taken in their order,
// each for the first case not yet answered. A case fails (an answer without
// results, with one of the reasons above) when its answer came from another
// process than `worker`, carried another token, or when a second answer
// with its token came later. A case's results are thus only ever those that
// its own call returned in the worker.
std::vector<WorkerAnswer> case_answers(std::string_view output,
                                       const std::vector<std::uint64_t>& tokens,
                                       std::uint64_t worker);

std::string hex_encoded(std::string_view bytes);
std::optional<std::string> hex_decoded(std::string_view hex);

}  // namespace fsf::batch
