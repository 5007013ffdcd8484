// What passes between the batch and a worker: the calculation case on the
// worker's command line, its results as text on the worker's standard output.
// Numbers travel in their shortest exact decimal form, so the parent formats
// from exactly the cells the library left.
#pragma once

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
struct CaseArguments {
    std::string scalars;
    std::string fields;
};
CaseArguments case_arguments(const CalculationCase& c);
// A failure text when the arguments are not what case_arguments() makes.
std::variant<CalculationCase, std::string> case_from_arguments(const CaseArguments& arguments);

// The worker's answer: the results, or the failure that calculation_run
// reported (the library missing, Last_input.txt not writable).
std::string results_text(const CalculationResults& results);
std::string failure_text(std::string_view failure);

struct WorkerAnswer {
    std::optional<CalculationResults> results;  // when the run succeeded
    std::string failure;                        // otherwise
};
// Nothing when the text is not a complete answer (a worker that ended while
// writing it, or wrote something else).
std::optional<WorkerAnswer> answer_from_text(std::string_view text);
// The complete answers at the start of a worker's output, in their order,
// for a worker that ran several cases; what follows the last complete one
// (an answer cut short by a crash) is left out. An answer that is complete
// but no answer ends the list.
std::vector<WorkerAnswer> answers_from_text(std::string_view text);

std::string hex_encoded(std::string_view bytes);
std::optional<std::string> hex_decoded(std::string_view hex);

}  // namespace fsf::batch
