/*
 * Holds the fixed layout of the calculation case in one table and builds the interface record from
 * it. Setting a field looks up its width there and pads or cuts the text, so composing the record
 * is plain concatenation in table order. Lookups by enumerator index the table directly, while
 * names and positions are found by walking it. Compile-time checks tie the table to the
 * enumeration and to the declared total width.
 */
#include "calculation_case.h"

namespace fsf {

namespace {

constexpr std::array<FieldDefinition, kFieldCount> kDefinitions{{
    {Field::TX_COORD, "TX_COORD", 15, "010E000050N0000", false},
    {Field::RX_COORD, "RX_COORD", 15, "010E300050N3000", false},
    {Field::H_TX, "H_TX", 4, "", false},
    {Field::H_RX, "H_RX", 4, "", false},
    {Field::TX_ATH, "TX_ATH", 7, "000ND00", true},
    {Field::TX_ATV, "TX_ATV", 7, "000ND00", true},
    {Field::TX_AZ, "TX_AZ", 5, "000.0", false},
    {Field::TX_EL, "TX_EL", 5, "000.0", false},
    {Field::TX_HANT, "TX_HANT", 4, "0010", false},
    {Field::RX_HANT, "RX_HANT", 4, "0010", false},
    {Field::TX_EI, "TX_EI", 1, "E", false},
    {Field::TX_P, "TX_P", 6, "0010.0", false},
    {Field::TX_F, "TX_F", 11, "00147.77000", false},
    {Field::TX_FE, "TX_FE", 1, "M", false},
    {Field::TX_C, "TX_C", 1, "0", false},
    {Field::S_TEMP, "S_TEMP", 1, "C", false},
    {Field::TX_SA, "TX_SA", 5, "00000", false},
    {Field::RX_SA, "RX_SA", 5, "00000", false},
    {Field::DSEA_I, "DSEA_I", 5, "00000", false},
    {Field::RX_F, "RX_F", 11, "00147.77000", false},
    {Field::RX_FE, "RX_FE", 1, "M", false},
    {Field::DOA_RX, "DOA_RX", 9, "14K0", false},
    {Field::DOA_TX, "DOA_TX", 9, "14K0", false},
    {Field::RX_ATH, "RX_ATH", 7, "000ND00", false},
    {Field::RX_ATV, "RX_ATV", 7, "000ND00", false},
    {Field::RX_AZ, "RX_AZ", 5, "000.0", false},
    {Field::RX_EL, "RX_EL", 5, "000.0", false},
    {Field::RX_EI, "RX_EI", 1, "E", false},
    {Field::RX_GA, "RX_GA", 4, "00.0", false},
    {Field::DP_L, "DP_L", 4, "00.0", false},
    {Field::I_PFS, "I_PFS", 5, "", false},
    {Field::I_CFD, "I_CFD", 2, "", false},
    {Field::C_TO, "C_TO", 3, "", true},
    {Field::C_FR, "C_FR", 3, "", true},
    {Field::I_MCR, "I_MCR", 3, "", false},
    {Field::TOPO_PATH, "TOPO_PATH", 63, "C:\\TOPO", false},
    {Field::BORDER_PATH, "BORDER_PATH", 63, "C:\\BORDER", false},
    {Field::MORPHO_PATH, "MORPHO_PATH", 63, "C:\\MORPHO", false},
}};

// definition() uses the enumerator as an index, so a row out of place would give a field another's
// width and default. A forgotten last row fails too, since its zeroed entry would carry the value
// of TX_COORD.
constexpr bool table_is_in_record_order() {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (static_cast<std::size_t>(kDefinitions[i].field) != i) return false;
    }
    return true;
}
static_assert(table_is_in_record_order());

constexpr std::size_t total_width() {
    std::size_t sum = 0;
    for (const auto& d : kDefinitions) sum += d.width;
    return sum;
}
// The 35 stored fields take 185 characters and the three paths 3 * 63 = 189, together 374.
// compose_intstr() only pads and never cuts, so its record length rests on this sum.
static_assert(total_width() == kFieldsLength);

}  // namespace

const std::array<FieldDefinition, kFieldCount>& field_definitions() { return kDefinitions; }

const FieldDefinition& definition(Field field) {
    return kDefinitions[static_cast<std::size_t>(field)];
}

// Starts at 1 and adds the widths of the fields before it: H_TX gives 1 + 15 + 15 = 31.
std::size_t position(Field field) {
    std::size_t pos = 1;
    for (const auto& d : kDefinitions) {
        if (d.field == field) break;
        pos += d.width;
    }
    return pos;
}

// The match is exact, including case; an unknown name gives nullopt.
std::optional<Field> field_by_name(std::string_view name) {
    for (const auto& d : kDefinitions) {
        if (d.name == name) return d.field;
    }
    return std::nullopt;
}

// With width 9, "14K0" gains five spaces; with width 4, "00147" becomes "0014". Empty text becomes
// all spaces.
std::string fixed_width(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

std::string upper_cased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Accented Latin-1 letters fall outside this range whether char is signed or not, so they
        // pass unchanged.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

CalculationCase::CalculationCase() {
    for (const auto& d : kDefinitions) set_default(d.field);
}

void CalculationCase::set(Field field, std::string_view text) {
    fields_[index(field)] = fixed_width(text, definition(field).width);
}

void CalculationCase::set_default(Field field) { set(field, definition(field).start_up_default); }

std::string CalculationCase::compose_intstr() const {
    std::string record;
    record.reserve(kRecordLength);
    for (const auto& d : kDefinitions) {
        const std::string& value = fields_[index(d.field)];
        record += d.upper_cased_in_record ? upper_cased(value) : value;
    }
    while (record.size() < kRecordLength) record += ' ';
    return record;
}

}  // namespace fsf
