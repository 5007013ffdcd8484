// Last_input.txt read back: the four scalars and fields 1 to 35 of the latest
// calculation run, put into the calculation case and the entry boxes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "item_reader.h"
#include "outcome.h"

namespace fsf {

// What the file holds, taken apart and checked before anything is written.
struct StoredInput {
    std::int32_t CMODE = 0;
    std::int32_t D_YN = 0;
    std::int32_t B_DIST = 0;
    double PAR4 = 0.0;
    std::string record;  // record positions 1 to 185, filled with blanks
};

// The stored input or, for a file that cannot serve, the reason in plain
// words ("it ends before ...").
Outcome<StoredInput> read_stored_input(std::string_view bytes);
// The same from a reader, which is left after the stored record: nothing
// after it is read. Of each item only what its value needs is kept.
Outcome<StoredInput> read_stored_input(ItemReader& reader);

// One number of the first line: the whole text is the number, "." its decimal
// point whatever the locale. `value` is written only when there is no problem.
enum class NumberProblem { None, NotANumber, OutOfRange };
NumberProblem whole_number(std::string_view text, std::int32_t& value);
NumberProblem decimal_number(std::string_view text, double& value);

}  // namespace fsf
