// Last_input.txt holds the input of the latest calculation run as two lines,
// each ended by CR LF, in the 8-bit character set:
//   line 1: CMODE,D_YN,B_DIST,PAR4   ("." as the decimal point, no spaces)
//   line 2: "positions 1 to 185 of INTSTR"
// A double quote inside the 185 characters is written twice, so that the item
// reader reads it back as one quote instead of ending the item early.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "outcome.h"

namespace fsf {

class CalculationCase;

inline constexpr const char* kLastInputFileName = "Last_input.txt";

// Where the program writes its Last_input.txt (the file the results refer
// to): beside the program, or, for an installed copy (platform::file_places),
// in the user's own data directory.
std::filesystem::path last_input_path(const std::filesystem::path& program_dir);

// Where the recall reads it: the same place, except that an installed copy
// whose user has none yet falls back to the one beside the program, if
// whoever installed it left one there.
std::filesystem::path recalled_input_path(const std::filesystem::path& program_dir);

// Writes the program's Last_input.txt at last_input_path(), first creating
// the user's data directory if that is the place and it does not exist yet.
Outcome<> write_program_last_input(const std::filesystem::path& program_dir,
                                   std::string_view contents);

// Writes a batch worker's Last_input.txt into `dir`, the worker's private
// directory, as a throwaway scratch file (platform::write_scratch_file).
Outcome<> write_scratch_last_input(const std::filesystem::path& dir, std::string_view contents);

// The file's bytes for these scalars and the composed record.
std::string last_input_contents(const CalculationCase& c, std::string_view intstr);

// Uses "." as the decimal point whatever the locale, and the shortest text
// that reads back as the same double (0.1 gives "0.1").
std::string decimal_text(double value);

// Writes the file; a failure names the file and the reason.
// The file is replaced completely or not at all: after a failure the previous
// file is unchanged. A symbolic link is followed and its target written. A
// directory, pipe or device at the file's path is a failure, and so is a
// read-only file. In a program directory that accepts no new files (or a
// sticky one, where another user's file cannot be replaced), a writable file
// is written in place, as writing it directly would do.
Outcome<> write_last_input(const std::filesystem::path& file, std::string_view contents);

}  // namespace fsf
