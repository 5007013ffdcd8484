#include "calculation_case.h"

#include <gtest/gtest.h>

namespace fsf {
namespace {

const std::string kDefaultStored =
    "010E000050N0000010E300050N3000" + std::string(8, ' ') +
    "000ND00000ND00000.0000.000100010E0010.000147.77000M0C00000000000000000147.77000M14K0" +
    std::string(5, ' ') + "14K0" + std::string(5, ' ') + "000ND00000ND00000.0000.0E00.000.0" +
    std::string(16, ' ');

TEST(CalculationCase, DefaultRecordMatchesTheLayout) {
    CalculationCase c;
    std::string r = c.compose_intstr();
    ASSERT_EQ(r.size(), 459u);
    ASSERT_EQ(kDefaultStored.size(), 185u);
    EXPECT_EQ(r.substr(0, 185), kDefaultStored);
    EXPECT_EQ(r.substr(185, 63), "C:\\TOPO" + std::string(56, ' '));
    EXPECT_EQ(r.substr(248, 63), "C:\\BORDER" + std::string(54, ' '));
    EXPECT_EQ(r.substr(311, 63), "C:\\MORPHO" + std::string(54, ' '));
    EXPECT_EQ(r.substr(374), std::string(85, ' '));
}

TEST(CalculationCase, PositionsAndWidthsAddUp) {
    EXPECT_EQ(position(Field::TX_COORD), 1u);
    EXPECT_EQ(position(Field::H_TX), 31u);
    EXPECT_EQ(position(Field::I_PFS), 170u);
    EXPECT_EQ(position(Field::C_TO), 177u);
    EXPECT_EQ(position(Field::C_FR), 180u);
    EXPECT_EQ(position(Field::I_MCR), 183u);
    EXPECT_EQ(position(Field::TOPO_PATH), 186u);
    EXPECT_EQ(position(Field::MORPHO_PATH), 312u);
    EXPECT_EQ(field_by_name("DOA_TX"), Field::DOA_TX);
    EXPECT_EQ(field_by_name("NOPE"), std::nullopt);
}

// Only the four fields are upper-cased, and only in the record.
TEST(CalculationCase, UpperCasesFourFieldsInTheRecordOnly) {
    struct Row {
        Field field;
        std::string stored;
        std::string sent;
    };
    const Row rows[] = {
        {Field::TX_ATH, "000nd00", "000ND00"}, {Field::TX_ATV, "abc-z1x", "ABC-Z1X"},
        {Field::C_TO, "d", "D  "},             {Field::C_FR, "d", "D  "},
        {Field::RX_ATH, "000nd00", "000nd00"}, {Field::RX_ATV, "000nd00", "000nd00"},
        {Field::DOA_TX, "16k0f3e", "16k0f3e  "}, {Field::TX_FE, "k", "k"},
    };
    for (const Row& row : rows) {
        CalculationCase c;
        c.set(row.field, row.stored);
        std::string r = c.compose_intstr();
        const auto& d = definition(row.field);
        EXPECT_EQ(r.substr(position(row.field) - 1, d.width), row.sent) << d.name;
        EXPECT_EQ(c.get(row.field), fixed_width(row.stored, d.width)) << d.name;
    }
}

TEST(CalculationCase, EveryWriteKeepsTheWidth) {
    CalculationCase c;
    for (const auto& d : field_definitions()) {
        c.set(d.field, std::string(500, 'x'));
        EXPECT_EQ(c.get(d.field), std::string(d.width, 'x')) << d.name;
        c.set(d.field, "");
        EXPECT_EQ(c.get(d.field), std::string(d.width, ' ')) << d.name;
    }
    EXPECT_EQ(c.compose_intstr().size(), 459u);
    c.set(Field::TX_P, "1");
    EXPECT_EQ(c.get(Field::TX_P), "1     ");
}

}  // namespace
}  // namespace fsf
