// The calculation case: the 38 fixed-width fields of the interface record and
// the four scalar parameters. There is one for the whole program run; the box
// checks, the start-up and the recall write to it, and the calculation run
// reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fsf {

// The fields in record order; each enumerator's value is the field's index.
enum class Field : std::size_t {
    TX_COORD, RX_COORD, H_TX, H_RX, TX_ATH, TX_ATV, TX_AZ, TX_EL, TX_HANT, RX_HANT,
    TX_EI, TX_P, TX_F, TX_FE, TX_C, S_TEMP, TX_SA, RX_SA, DSEA_I, RX_F,
    RX_FE, DOA_RX, DOA_TX, RX_ATH, RX_ATV, RX_AZ, RX_EL, RX_EI, RX_GA, DP_L,
    I_PFS, I_CFD, C_TO, C_FR, I_MCR, TOPO_PATH, BORDER_PATH, MORPHO_PATH,
};

inline constexpr std::size_t kFieldCount = 38;

// The single definition of each field, used by every writer and by the
// record composition, so that they cannot disagree about a width.
struct FieldDefinition {
    Field field;
    std::string_view name;
    std::size_t width;
    std::string_view start_up_default;  // padded with spaces to the width
    bool upper_cased_in_record;
};

// In record order; a field's position() is the sum of the widths before it.
const std::array<FieldDefinition, kFieldCount>& field_definitions();
const FieldDefinition& definition(Field field);
// 1-based position of the field's first character in INTSTR.
std::size_t position(Field field);
std::optional<Field> field_by_name(std::string_view name);

// Last_input.txt stores positions 1 to 185 (fields 1 to 35) of the record.
inline constexpr std::size_t kStoredLength = 185;
inline constexpr std::size_t kFieldsLength = 374;
inline constexpr std::size_t kRecordLength = 459;

// Left-aligns the text, padding it with spaces or cutting it to the width.
std::string fixed_width(std::string_view text, std::size_t width);

class CalculationCase {
public:
    // Every field and scalar starts at its start-up default.
    CalculationCase();

    const std::string& get(Field field) const { return fields_[index(field)]; }
    // Fixed-width assignment: the field always keeps exactly its width.
    void set(Field field, std::string_view text);
    void set_default(Field field);

    // The 459-character record: the fields in order, then spaces. Four fields
    // are upper-cased in the record only; the case keeps what the user typed.
    std::string compose_intstr() const;

    std::int32_t CMODE = 0;
    std::int32_t D_YN = 0;
    std::int32_t B_DIST = 0;
    double PAR4 = 0.1;

private:
    static std::size_t index(Field field) { return static_cast<std::size_t>(field); }
    std::array<std::string, kFieldCount> fields_;
};

// Turns "a" to "z" into "A" to "Z" and leaves everything else alone. Only
// ASCII letters are mapped, whatever the process locale, because the record
// is 8-bit Latin-1.
std::string upper_cased(std::string_view text);

}  // namespace fsf
