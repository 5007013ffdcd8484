// The one step in which the program calculates: compose the record, keep the
// input in Last_input.txt, call the library once, take the results back.
#pragma once

#include <filesystem>
#include <string>

#include "calculation_case.h"
#include "calculation_library.h"
#include "outcome.h"

namespace fsf {

// What the result forms read after the run; lives for the whole program run.
struct CalculationResults {
    LibraryCells cells;
    std::string INTSTR;
};

// Fails when Last_input.txt cannot be written (the library is
// then not called) or when the library cannot be loaded or lacks its entry
// (the file has been written by then). The scalars go to the library through
// `results.cells` and come back there; `c` keeps the values the user entered.
//
// Where Last_input.txt goes:
//  - program: the program's own (write_program_last_input), kept whole;
//  - scratch: a batch worker's, in the directory `program_dir` that the
//    worker has to itself, written as a scratch file that nobody keeps
//    (write_scratch_last_input).
enum class InputCopy { program, scratch };
Outcome<> calculation_run(const CalculationCase& c, const std::filesystem::path& program_dir,
                          CalculationLibrary& library, CalculationResults& results,
                          InputCopy copy = InputCopy::program);

// A zero byte that the library left in the counted bytes becomes a blank.
std::string record_from_buffer(const char* buffer, std::size_t length);

}  // namespace fsf
