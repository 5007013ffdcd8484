/*
 * Checks how a CalculationCase keeps its text fields and joins them into the 459-character INTSTR
 * record. The fields lie one after another in the order of field_definitions(), fill the first 374
 * characters and are followed by 85 blanks. set() brings a value to its field's width at once,
 * while upper-casing waits until compose_intstr() builds the record. Positions count from 1, so a
 * test that cuts a field out of the string subtracts 1.
 */
#include "calculation_case.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>

namespace fsf {
namespace {

// The defaults of the fields ahead of the three paths, joined. Runs of blanks are spelled as
// counts so that they can be checked: the last 16 are I_PFS to I_MCR, 5 + 2 + 3 + 3 + 3.
const std::string kDefaultStored =
    "010E000050N0000010E300050N3000" + std::string(8, ' ') +
    "000ND00000ND00000.0000.000100010E0010.000147.77000M0C00000000000000000147.77000M14K0" +
    std::string(5, ' ') + "14K0" + std::string(5, ' ') + "000ND00000ND00000.0000.0E00.000.0" +
    std::string(16, ' ');

TEST(CalculationCase, DefaultRecordMatchesTheLayout) {
    CalculationCase c;
    std::string r = c.compose_intstr();
    // Comes before the cuts below, since substr throws when it starts past the end.
    ASSERT_EQ(r.size(), 459u);
    ASSERT_EQ(kDefaultStored.size(), 185u);
    EXPECT_EQ(r.substr(0, 185), kDefaultStored);
    // The paths start at offsets 185, 248 and 311, 63 apart, and end at 374; with the 85 blanks
    // that makes 459.
    EXPECT_EQ(r.substr(185, 63), "C:\\TOPO" + std::string(56, ' '));
    EXPECT_EQ(r.substr(248, 63), "C:\\BORDER" + std::string(54, ' '));
    EXPECT_EQ(r.substr(311, 63), "C:\\MORPHO" + std::string(54, ' '));
    EXPECT_EQ(r.substr(374), std::string(85, ' '));
}

// The record's layout written out field by field: name, first position in
// INTSTR and width. Each field is filled to its width with a character of its
// own, and the record must be exactly these fills in this order.
TEST(CalculationCase, EveryFieldAtItsPositionAndWidth) {
    struct Row {
        std::string_view name;
        std::size_t first;
        std::size_t width;
    };
    const Row rows[] = {
        {"TX_COORD", 1, 15},      {"RX_COORD", 16, 15},     {"H_TX", 31, 4},
        {"H_RX", 35, 4},          {"TX_ATH", 39, 7},        {"TX_ATV", 46, 7},
        {"TX_AZ", 53, 5},         {"TX_EL", 58, 5},         {"TX_HANT", 63, 4},
        {"RX_HANT", 67, 4},       {"TX_EI", 71, 1},         {"TX_P", 72, 6},
        {"TX_F", 78, 11},         {"TX_FE", 89, 1},         {"TX_C", 90, 1},
        {"S_TEMP", 91, 1},        {"TX_SA", 92, 5},         {"RX_SA", 97, 5},
        {"DSEA_I", 102, 5},       {"RX_F", 107, 11},        {"RX_FE", 118, 1},
        {"DOA_RX", 119, 9},       {"DOA_TX", 128, 9},       {"RX_ATH", 137, 7},
        {"RX_ATV", 144, 7},       {"RX_AZ", 151, 5},        {"RX_EL", 156, 5},
        {"RX_EI", 161, 1},        {"RX_GA", 162, 4},        {"DP_L", 166, 4},
        {"I_PFS", 170, 5},        {"I_CFD", 175, 2},        {"C_TO", 177, 3},
        {"C_FR", 180, 3},         {"I_MCR", 183, 3},        {"TOPO_PATH", 186, 63},
        {"BORDER_PATH", 249, 63}, {"MORPHO_PATH", 312, 63},
    };
    // 38 characters, none changed by the upper-casing of four fields.
    const std::string_view fills = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!#";
    // A field added to the definitions without a row here stops the test, and keeps the index k
    // valid in both tables.
    ASSERT_EQ(std::size(rows), field_definitions().size());
    CalculationCase c;
    std::string expected;
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        const Row& row = rows[k];
        SCOPED_TRACE(row.name);
        // Guards the table itself: after TX_COORD 15 characters are there, so RX_COORD must start
        // at 16.
        ASSERT_EQ(row.first, expected.size() + 1) << "the rows follow each other";
        const auto field = field_by_name(row.name);
        ASSERT_TRUE(field.has_value());
        // The enumerator's value is also the field's index in field_definitions(), so reordering
        // one without the other fails here.
        EXPECT_EQ(static_cast<std::size_t>(*field), k);
        EXPECT_EQ(field_definitions()[k].name, row.name);
        EXPECT_EQ(position(*field), row.first);
        EXPECT_EQ(definition(*field).width, row.width);
        // With a different character for each field, two swapped fields or a width off by one
        // change the record.
        const std::string fill(row.width, fills[k]);
        c.set(*field, fill);
        expected += fill;
    }
    EXPECT_EQ(expected.size(), 374u);
    EXPECT_EQ(c.compose_intstr(), expected + std::string(85, ' '));
    EXPECT_EQ(field_by_name("NOPE"), std::nullopt);
}

// Only the four fields are upper-cased, and only in the record.
TEST(CalculationCase, UpperCasesFourFieldsInTheRecordOnly) {
    struct Row {
        Field field;
        std::string stored;
        std::string sent;
    };
    // RX_ATH and RX_ATV take the same kind of text as TX_ATH and stay in lower case. Short values
    // also show the padding: "d" in C_TO is sent as "D" and two blanks.
    const Row rows[] = {
        {Field::TX_ATH, "000nd00", "000ND00"},
        {Field::TX_ATV, "abc-z1x", "ABC-Z1X"},
        {Field::C_TO, "d", "D  "},
        {Field::C_FR, "d", "D  "},
        {Field::RX_ATH, "000nd00", "000nd00"},
        {Field::RX_ATV, "000nd00", "000nd00"},
        {Field::DOA_TX, "16k0f3e", "16k0f3e  "},
        {Field::TX_FE, "k", "k"},
    };
    for (const Row& row : rows) {
        CalculationCase c;
        c.set(row.field, row.stored);
        std::string r = c.compose_intstr();
        const auto& d = definition(row.field);
        EXPECT_EQ(r.substr(position(row.field) - 1, d.width), row.sent) << d.name;
        // Composing must not write back: the field still has its lower case afterwards, padded to
        // its width.
        EXPECT_EQ(c.get(row.field), fixed_width(row.stored, d.width)) << d.name;
    }
}

// Too long a value is cut and an empty one becomes blanks, so no write can shift the fields behind
// it.
TEST(CalculationCase, EveryWriteKeepsTheWidth) {
    CalculationCase c;
    for (const auto& d : field_definitions()) {
        c.set(d.field, std::string(500, 'x'));
        EXPECT_EQ(c.get(d.field), std::string(d.width, 'x')) << d.name;
        c.set(d.field, "");
        EXPECT_EQ(c.get(d.field), std::string(d.width, ' ')) << d.name;
    }
    EXPECT_EQ(c.compose_intstr().size(), 459u);
    // A short value stands at the left, with the blanks after it.
    c.set(Field::TX_P, "1");
    EXPECT_EQ(c.get(Field::TX_P), "1     ");
}

}  // namespace
}  // namespace fsf
