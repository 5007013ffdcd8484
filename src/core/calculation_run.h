// The single step where the program calculates: compose the record, save the
// input in Last_input.txt, call the library once, and collect the results.
#pragma once

#include <filesystem>
#include <string>

#include "calculation_case.h"
#include "calculation_library.h"
#include "outcome.h"

namespace fsf {

// What the result forms read after the run. It lives as long as the program.
struct CalculationResults {
    LibraryCells cells;
    std::string INTSTR;
};

// Fails when Last_input.txt cannot be written (the library is then not
// called), or when the library cannot be loaded or lacks its entry (the file
// has already been written by then). The scalars are passed to the library in
// `results.cells`, which also receives what the library writes back, so `c`
// keeps the values the user entered.
//
// Where Last_input.txt goes:
//  - program: the program's own file (write_program_last_input), replaced
//    atomically;
//  - scratch: a batch worker's, in its private directory `program_dir`,
//    written as a throwaway scratch file (write_scratch_last_input).
enum class InputCopy { program, scratch };
Outcome<> calculation_run(const CalculationCase& c, const std::filesystem::path& program_dir,
                          CalculationLibrary& library, CalculationResults& results,
                          InputCopy copy = InputCopy::program);

// A zero byte the library left within the counted bytes becomes a space, so
// it cannot cut the text short.
std::string record_from_buffer(const char* buffer, std::size_t length);

}  // namespace fsf
