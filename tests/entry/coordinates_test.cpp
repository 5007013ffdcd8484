#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_test_support.h"

namespace fsf {
namespace {

using test::BoxCase;
using test::run_box_cases;

const std::string kNumbers = "Only numbers are permissible!";
const std::string kLatD = "Latitude degrees are only allowed to be in the range 0 to 90";
const std::string kLatM = "Latitude minutes are only allowed to be in the range 0 to 60";
const std::string kLatS = "Latitude seconds are only allowed to be in the range 0 to 60";
const std::string kLongD = "Longitude degrees are only allowed to be in the range 0 to 180";
const std::string kLongM = "Longitude minutes are only allowed to be in the range 0 to 60";
const std::string kLongS = "Longitude seconds are only allowed to be in the range 0 to 60";
const std::string kEOrW = "Only 'E' or 'W' is permissible";

// TX_COORD starts as "010E000050N0000", RX_COORD as "010E300050N3000".
TEST(CoordinateDigits, TypedTexts) {
    using enum DataForm;
    using enum Field;
    run_box_cases({
        {In_2, "LAT_D", TX_COORD, {{"5", {}, "010E000005N0000"}}},
        {In_2, "LONG_D", TX_COORD, {{"7", {}, "007E000050N0000"}, {"45", {}, "045E000050N0000"}}},
        // Cut back in the box; the nested run writes '12', the first run
        // then reports the length and the value 123.
        {In_2,
         "LAT_D",
         TX_COORD,
         {{"1", {}, "010E000001N0000"},
          {"12", {}, "010E000012N0000"},
          {"123", {kLatD, kLatD}, "010E000012N0000", "12"}}},
        {In_2,
         "LONG_D",
         TX_COORD,
         {{"123", {}, "123E000050N0000"}, {"1234", {kLongD, kLongD}, "123E000050N0000", "123"}}},
        // The nested run's messages come before the rest of the first run's,
        // and the first run examines every character of the text it read.
        {In_2, "LAT_D", TX_COORD, {{"1a3", {kNumbers, kLatD, kNumbers}, "010E00001aN0000", "1a"}}},
        {In_2, "LONG_D", TX_COORD, {{"7", {}, "007E000050N0000"}, {"", {}, "   E000050N0000"}}},
        // The cut text is itself out of range: the nested run reports it first.
        {In_2, "LONG_D", TX_COORD, {{"4567", {kLongD, kLongD, kLongD}, "456E000050N0000", "456"}}},
        {In_2,
         "LONG_D",
         TX_COORD,
         {{"180", {}, "180E000050N0000"}, {"181", {kLongD}, "181E000050N0000"}}},
        {In_2,
         "LAT_D",
         TX_COORD,
         {{"90", {}, "010E000090N0000"}, {"91", {kLatD}, "010E000091N0000"}}},
        {In_2, "LAT_D", TX_COORD, {{"-5", {kNumbers, kLatD}, "010E0000-5N0000"}}},
        {In_2, "LAT_D", TX_COORD, {{"9x", {kNumbers}, "010E00009xN0000"}}},
        {In_2,
         "LAT_M",
         TX_COORD,
         {{"60", {}, "010E000050N6000"}, {"61", {kLatM}, "010E000050N6100"}}},
        {In_2, "LAT_S", TX_COORD, {{"61", {kLatS}, "010E000050N0061"}}},
        {In_2, "LONG_M", TX_COORD, {{"61", {kLongM}, "010E610050N0000"}}},
        {In_2,
         "LONG_S",
         TX_COORD,
         {{"6", {}, "010E000650N0000"}, {"61", {kLongS}, "010E006150N0000"}}},
        // Clearing any box but the longitude degrees keeps its part.
        {In_2, "LAT_M", TX_COORD, {{"12", {}, "010E000050N1200"}, {"", {}, "010E000050N1200"}}},
        {In_2, "LONG_S", TX_COORD, {{"5", {}, "010E000550N0000"}, {"", {}, "010E000550N0000"}}},
        {In_4,
         "LAT_D",
         RX_COORD,
         {{"12", {}, "010E300012N3000"}, {"123", {kLatD, kLatD}, "010E300012N3000", "12"}}},
        {In_4, "LONG_D", RX_COORD, {{"7", {}, "007E300050N3000"}, {"", {}, "   E300050N3000"}}},
        {In_4, "LAT_S", RX_COORD, {{"1", {}, "010E300050N3001"}}},
    });
}

TEST(CoordinateLetter, TypedTexts) {
    using enum DataForm;
    using enum Field;
    const std::string kTransmitterLength = "Only one letter permissible";
    const std::string kReceiverLength = "Only one letter is permissible";
    run_box_cases({
        {In_2, "E_W", TX_COORD, {{"w", {}, "010W000050N0000", "W"}}},
        {In_2,
         "E_W",
         TX_COORD,
         {{"W", {}, "010W000050N0000"},
          {"x", {kEOrW, kEOrW}, "010W000050N0000", "X"},
          {"", {}, "010W000050N0000"},
          {"X", {kEOrW}, "010W000050N0000"},
          {"e", {}, "010E000050N0000", "E"}}},
        // Never cut: an over-long text stays in the box, the letter as it was.
        {In_2,
         "E_W",
         TX_COORD,
         {{"W", {}, "010W000050N0000"},
          {"WE", {kTransmitterLength}, "010W000050N0000"},
          {"We", {kTransmitterLength, kTransmitterLength}, "010W000050N0000", "WE"}}},
        {In_4,
         "E_W",
         RX_COORD,
         {{"w", {}, "010W300050N3000", "W"},
          {"wx", {kReceiverLength, kReceiverLength}, "010W300050N3000", "WX"},
          {"x", {kEOrW, kEOrW}, "010W300050N3000", "X"}}},
    });
}

// The letter reads the field when it writes, so it keeps what the digit
// boxes wrote in between.
TEST(CoordinateLetter, ChangesOnlyItsOwnPosition) {
    CalculationCase c;
    test::WiredBox degrees(DataForm::In_4, "LONG_D", c);
    test::WiredBox letter(DataForm::In_4, "E_W", c);
    test::WiredBox minutes(DataForm::In_4, "LAT_M", c);
    degrees.type("12");
    minutes.type("45");
    letter.type("w");
    EXPECT_EQ(c.get(Field::RX_COORD), "012W300050N4500");
    EXPECT_EQ(c.get(Field::TX_COORD), "010E000050N0000");
}

}  // namespace
}  // namespace fsf

namespace fsf {
namespace {

// Writing the text a box already holds, as the recall does, is no change.
TEST(NestedCheck, TheSameTextRunsNothing) {
    CalculationCase c;
    test::WiredBox degrees(DataForm::In_2, "LAT_D", c);
    degrees.type("5");
    c.set(Field::TX_COORD, "010E000077N0000");
    degrees.type("5");
    EXPECT_EQ(c.get(Field::TX_COORD), "010E000077N0000");
    degrees.type("123");
    degrees.messages.texts.clear();
    degrees.type("12");  // the box already holds the cut text
    EXPECT_TRUE(degrees.messages.texts.empty());
}

}  // namespace
}  // namespace fsf
