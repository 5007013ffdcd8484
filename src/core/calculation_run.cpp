#include "calculation_run.h"

#include <vector>

#include "last_input_file.h"
#include "platform_text.h"

namespace fsf {

std::string record_from_buffer(const char* buffer, std::size_t length) {
    std::string record(buffer, length);
    blanks_for_zero_bytes(record);
    return record;
}

Outcome<> calculation_run(const CalculationCase& c, const std::filesystem::path& program_dir,
                          CalculationLibrary& library, CalculationResults& results,
                          InputCopy copy) {
    results.INTSTR = c.compose_intstr();
    const std::string contents = last_input_contents(c, results.INTSTR);
    if (auto kept = copy == InputCopy::scratch ? write_scratch_last_input(program_dir, contents)
                                               : write_program_last_input(program_dir, contents);
        !kept) {
        return kept;
    }

    LibraryCells& cells = results.cells;
    cells.CMODE = c.CMODE;
    cells.D_YN = c.D_YN;
    cells.B_DIST = c.B_DIST;
    cells.PAR4 = c.PAR4;
    cells.CELL_26 = 0;
    cells.CELL_27 = 0;
    cells.BORDIS = 0;
    const auto length = static_cast<std::int32_t>(results.INTSTR.size());
    // No conversion in either direction: the record is already in the
    // program's 8-bit set, which on Windows is Windows-1252, the same set the
    // library uses there (see platform_text.h).
    std::vector<char> buffer(results.INTSTR.begin(), results.INTSTR.end());
    buffer.push_back('\0');

    if (auto called = library.call(cells, buffer.data(), length); !called) return called;

    results.INTSTR = record_from_buffer(buffer.data(), results.INTSTR.size());
    return {};
}

}  // namespace fsf
