// Last_input.txt: the input of the latest calculation run, two lines ended by
// CR LF in the 8-bit character set.
//   line 1: CMODE,D_YN,B_DIST,PAR4   ("." as the decimal point, no blanks)
//   line 2: "positions 1 to 185 of INTSTR"
// A double quote inside the 185 characters is written doubled, so that the
// item reader takes it back as one quote instead of ending the item early.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "outcome.h"

namespace fsf {

class CalculationCase;

inline constexpr const char* kLastInputFileName = "Last_input.txt";

// Where the program writes its Last_input.txt, the file the results name:
// beside the program, or for an installed copy (platform::file_places) in
// the user's own data directory.
std::filesystem::path last_input_path(const std::filesystem::path& program_dir);

// Where the recall reads it: the place above, except that an installed
// copy whose user has none yet reads the one beside the program (left
// there by whoever installed it) where there is one.
std::filesystem::path recalled_input_path(const std::filesystem::path& program_dir);

// Writes the program's Last_input.txt where last_input_path() puts it, the
// user's data directory made first where it is the place and is missing.
Outcome<> write_program_last_input(const std::filesystem::path& program_dir,
                                   std::string_view contents);

// Writes a batch worker's Last_input.txt into `dir`, the directory it has to
// itself, as a scratch file that nobody keeps (platform::write_scratch_file).
Outcome<> write_scratch_last_input(const std::filesystem::path& dir, std::string_view contents);

// The bytes of the file for these scalars and the composed record.
std::string last_input_contents(const CalculationCase& c, std::string_view intstr);

// "." as the decimal point whatever the locale; the shortest text that reads
// back as the same double (0.1 gives "0.1").
std::string decimal_text(double value);

// Writes the file; a failure names the file and the reason.
// The file is replaced whole or not at all: on a failure the previous file
// stays as it was. A symbolic link is written through to its target; a
// directory, pipe or device in the file's place is a failure, as is a
// read-only file. In a program directory that takes no new file (or a
// sticky one, where another user's file may not be replaced) a file that
// may be written is written in place, as writing it directly would.
Outcome<> write_last_input(const std::filesystem::path& file, std::string_view contents);

}  // namespace fsf
