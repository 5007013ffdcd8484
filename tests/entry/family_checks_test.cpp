/*
 * Types series of texts into the boxes other than the coordinate ones and compares, after each
 * text, the messages in order, the stored value and what the box then shows. Field boxes go
 * through run_box_cases, which gives each row a new case and box; the scalars are plain members of
 * the case and go through run_scalar_steps. Within a row the steps build on each other, because a
 * refused text often leaves the earlier value in place, so reordering steps changes what they
 * prove.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "entry_test_support.h"

namespace fsf {
namespace {

using test::run_box_cases;
using test::WiredBox;

// These texts are compared character for character, closing punctuation included: kOnly7Chars ends
// with an exclamation mark and kOnly9Chars does not.
const std::string kNumbers = "Only numbers are permissible!";
const std::string kOnly2 = "Only 2 numbers are permissible!";
const std::string kOnly3 = "Only 3 numbers are permissible!";
const std::string kOnly4 = "Only 4 numbers are permissible!";
const std::string kOnly5 = "Only 5 numbers are permissible!";
const std::string kOnly6 = "Only 6 numbers are permissible!";
const std::string kOnly11 = "Only 11 numbers are permissible!";
const std::string kOnly3Chars = "Only 3 chgaracters are permissible!";
const std::string kOnly7Chars = "Only 7 characters are permissible!";
const std::string kOnly9Chars = "Only 9 characters are permissible";
const std::string kOneLetter = "Only one letter is permissible";
const std::string kOneNumber = "Only one number is permissible";
const std::string kEOrI = "Only 'E' or 'I' is permissible";
const std::string kKMG = "Only 'k' or 'M' or 'G' is permissible";
const std::string kWOrC = "Only 'W' or 'C' is permissible";
const std::string k0Or1 = "Only '0' or '1' is permissible";
const std::string kYOrN = "Only 'Y' or 'N' is permissible";
// The range messages report but do not block. H_TX typed "-150" shows this one and still stores
// "-150"; the limits themselves, -100 and 8880, pass without it.
const std::string kHeight = "Value outside normal range of -100 to 8880 m!";
const std::string kAzimuth = "Only values from 0 to 360 are permissible!";
const std::string kElevation = "Only values from -90 to 90 are permissible!";

using enum DataForm;
using enum Field;

// The text is padded on the left to four characters, and a longer one blanks the field instead of
// being cut. The range is judged on the typed value all the same, so "12345" gives the length
// message, then the height message. The antenna heights have no range: "99999" gives the length
// message alone. A lone "-" passes in H_TX but is reported in TX_HANT, where "-5" passes because
// its last character is a digit.
TEST(RightAlignedBoxes, SiteAndAntennaHeights) {
    run_box_cases({
        {In_2, "H_TX", H_TX, {{"3", {}, "   3"}, {"35", {}, "  35"}, {"350", {}, " 350"}}},
        {In_2, "H_TX", H_TX, {{"-", {}, "   -"}, {"-5", {}, "  -5"}, {"-50", {}, " -50"}}},
        {In_2,
         "H_TX",
         H_TX,
         {{"-150", {kHeight}, "-150"},
          {"9000", {kHeight}, "9000"},
          {"-100", {}, "-100"},
          {"8880", {}, "8880"},
          // Halves go to the even neighbour: 8880.5 is taken as 8880.
          {"8880.5", {kOnly4}, "    "},
          {"8881", {kHeight}, "8881"}}},
        {In_2, "H_TX", H_TX, {{"12345", {kOnly4, kHeight}, "    "}}},
        // Only the last character is examined, once for each character.
        {In_2,
         "H_TX",
         H_TX,
         {{"12a", {kNumbers, kNumbers, kNumbers}, " 12a"}, {"a12", {}, " a12"}}},
        {In_2, "H_TX", H_TX, {{"350", {}, " 350"}, {"", {}, "    "}}},
        {In_2, "TX_HANT", TX_HANT, {{"-", {kNumbers}, "   -"}, {"-5", {}, "  -5"}}},
        {In_2, "TX_HANT", TX_HANT, {{"10", {}, "  10"}, {"", {}, "    "}}},
        {In_2, "TX_HANT", TX_HANT, {{"99999", {kOnly4}, "    "}}},
        {In_4, "H_RX", H_RX, {{"-50", {}, " -50"}, {"-101", {kHeight}, "-101"}}},
        {In_4, "RX_HANT", RX_HANT, {{"  25", {}, "  25"}}},
    });
}

// Follows the antenna heights with a width of five: "1a" ends in a letter and is reported twice,
// once for each of its characters, while "1a2" ends in a digit and is stored unreported.
TEST(RightAlignedBoxes, SeaDistance) {
    run_box_cases({
        {In_2, "DSEA_I", DSEA_I, {{"7", {}, "    7"}, {"12", {}, "   12"}, {"", {}, "     "}}},
        {In_2, "DSEA_I", DSEA_I, {{"123456", {kOnly5}, "     "}}},
        {In_2, "DSEA_I", DSEA_I, {{"1a", {kNumbers, kNumbers}, "   1a"}, {"1a2", {}, "  1a2"}}},
        {In_2, "DSEA_I", DSEA_I, {{"-", {kNumbers}, "    -"}}},
    });
}

// A code is stored when it has exactly seven characters, whatever they are and in the case typed.
// Six characters blank the field silently, eight blank it with a message, and an empty box brings
// back "000ND00".
TEST(AntennaBoxes, TypeCodes) {
    run_box_cases({
        {In_2,
         "TX_ATH",
         TX_ATH,
         {{"000nd00", {}, "000nd00"},
          {"000nd0", {}, "       "},
          {"000nd000", {kOnly7Chars}, "       "},
          {"", {}, "000ND00"}}},
        {In_2, "TX_ATV", TX_ATV, {{"1", {}, "       "}, {"", {}, "000ND00"}}},
        {In_4, "RX_ATH", RX_ATH, {{"abc def", {}, "abc def"}}},
        {In_4, "RX_ATV", RX_ATV, {{"12345678", {kOnly7Chars}, "       "}}},
    });
}

// The leading number is formatted with three digits and one decimal, cut to five characters, and a
// point is then put in the fourth place. So 1234 becomes "1234.0", is cut to "1234." and ends as
// "123..", and -7.5 goes through "-007.5" and "-007." to "-00..". Reading stops at the first
// character that does not fit the number: "1.2.3" counts as 1.2 and "12,5" as 12.
TEST(AntennaBoxes, Azimuth) {
    run_box_cases({
        {In_2, "TX_AZ", TX_AZ, {{"7", {}, "007.0"}, {"", {}, "000.0"}}},
        {In_2, "TX_AZ", TX_AZ, {{"360", {}, "360.0"}, {"360.5", {kAzimuth}, "360.5"}}},
        {In_2, "TX_AZ", TX_AZ, {{"12,5", {kNumbers}, "012.0"}}},
        {In_2, "TX_AZ", TX_AZ, {{"1.2.3", {}, "001.2"}, {".", {}, "000.0"}}},
        {In_2, "TX_AZ", TX_AZ, {{"123456", {kOnly5, kAzimuth}, "123.5"}}},
        {In_2, "TX_AZ", TX_AZ, {{"1234", {kAzimuth}, "123.."}}},
        {In_2, "TX_AZ", TX_AZ, {{"-7.5", {kNumbers, kAzimuth}, "-00.."}}},
        {In_2, "TX_AZ", TX_AZ, {{"12.45", {}, "012.5"}, {"0", {}, "000.0"}}},
        {In_4, "RX_AZ", RX_AZ, {{"1a2b", {kNumbers, kNumbers}, "001.0"}}},
    });
}

// A minus sign takes the place of one leading digit, so 5 gives "005.0" and -5 gives "-05.0". A
// minus after the number raises no message and is not read: "5-" counts as 5. Both limits are
// allowed, but "-90.01" is too long as well as out of range and gives two messages.
TEST(AntennaBoxes, Elevation) {
    run_box_cases({
        {In_2,
         "TX_EL",
         TX_EL,
         {{"90", {}, "090.0"},
          {"-90", {}, "-90.0"},
          {"5", {}, "005.0"},
          {"-5", {}, "-05.0"},
          {"-45.5", {}, "-45.5"},
          {"5-", {}, "005.0"},
          {"", {}, "000.0"}}},
        {In_2, "TX_EL", TX_EL, {{"-100", {kElevation}, "-10.."}, {"91", {kElevation}, "091.0"}}},
        // Rounds to zero: written without a sign.
        {In_2, "TX_EL", TX_EL, {{"-0.01", {}, "000.0"}}},
        {In_2, "TX_EL", TX_EL, {{"-90.01", {kOnly5, kElevation}, "-90.0"}}},
        {In_4, "RX_EL", RX_EL, {{"45.55", {}, "045.6"}}},
    });
}

// Small letters are rewritten as capitals in the box, which runs the check again inside the first
// run. That is why "x" reports twice and "X" once. The empty step between them is needed: after
// "x" the box already holds "X", and writing the same text again would run nothing. Refused and
// empty texts leave the field as it was.
TEST(AntennaBoxes, TypeLetters) {
    run_box_cases({
        {In_2,
         "TX_EI",
         TX_EI,
         {{"i", {}, "I", "I"},
          {"x", {kEOrI, kEOrI}, "I", "X"},
          {"", {}, "I"},
          {"X", {kEOrI}, "I"},
          {"e", {}, "E", "E"},
          {"Ei", {kOneLetter, kOneLetter}, "E", "EI"},
          {"I", {}, "I"}}},
        {In_4, "RX_EI", RX_EI, {{"I", {}, "I"}, {"IE", {kOneLetter}, "I"}}},
    });
}

// The value is held as a single, so about seven digits survive: 1234.56789 is stored as
// "01234.56800". The sixth place is always made a point, even over a digit: 123456 is cut to
// "123456.0000" and ends as "12345..0000". An empty box gives 147.77, not zero.
TEST(RadioBoxes, Frequency) {
    run_box_cases({
        {In_2,
         "TX_F",
         TX_F,
         {{"450", {}, "00450.00000"},
          {"", {}, "00147.77000"},
          {"147.77", {}, "00147.77000"},
          {"450.1234", {}, "00450.12340"},
          {"1234.56789", {}, "01234.56800"}}},
        {In_2, "TX_F", TX_F, {{"12,5", {kNumbers}, "00012.00000"}}},
        {In_2, "TX_F", TX_F, {{"000147.77000", {kOnly11}, "00147.77000"}}},
        {In_2, "TX_F", TX_F, {{"123456", {}, "12345..0000"}}},
        {In_2, "TX_F", TX_F, {{"-5", {kNumbers}, "-0000..0000"}}},
        {In_4, "RX_F", RX_F, {{"450", {}, "00450.00000"}}},
    });
}

// The field gets the fixed spelling k, M or G, but the box keeps what was typed. With no rewriting
// there is no nested run, so a wrong letter is reported once.
TEST(RadioBoxes, UnitLetters) {
    run_box_cases({
        {In_2,
         "TX_FE",
         TX_FE,
         {{"K", {}, "k"},
          {"m", {}, "M"},
          {"g", {}, "G"},
          {"k", {}, "k"},
          {"H", {kKMG}, "k"},
          {"MM", {kOneLetter}, "k"},
          {"", {}, "k"},
          {"G", {}, "G"}}},
        {In_4, "RX_FE", RX_FE, {{"k", {}, "k"}, {"x", {kKMG}, "k"}}},
    });
}

// Neither box reports a range; a value that is too wide just loses its end. In TX_P the point is
// forced into the fifth place, so -1000 becomes "-1000." and then "-100..". In RX_GA it is the
// third, so 100 becomes "100." and then "10..".
TEST(RadioBoxes, PowerAndGain) {
    run_box_cases({
        {In_2,
         "TX_P",
         TX_P,
         {{"", {}, "0010.0"},  // an empty box that is never changed keeps the default
          {"10", {}, "0010.0"},
          {"", {}, "0000.0"},
          {"12.34", {}, "0012.3"},
          {"-3", {}, "-003.0"},
          {"-100", {}, "-100.0"},
          {"1000", {}, "1000.0"},
          {"-1000", {}, "-100.."},
          {"1234567", {kOnly6}, "1234.6"},
          {"1x", {kNumbers}, "0001.0"}}},
        {In_4,
         "RX_GA",
         RX_GA,
         {{"5", {}, "05.0"},
          {"12.5", {}, "12.5"},
          {"-3", {}, "-3.0"},
          {"-12", {}, "-1.."},
          {"100", {}, "10.."},
          {"", {}, "00.0"},
          {"12345", {kOnly4}, "12.4"}}},
    });
}

// Halves go up here, 12.5 to "00013", whereas the heights take 8880.5 as 8880. Each character is
// examined for itself, so "1a2" is reported once although it ends in a digit. An empty box stores
// a blank-padded "    0", and typing that same text back reports its four blanks and stores
// "00000".
TEST(ServiceAreaBoxes, FormattedWholeNumbers) {
    run_box_cases({
        {In_2,
         "TX_SA",
         TX_SA,
         {{"12.5", {}, "00013"}, {"7", {}, "00007"}, {".", {}, "00000"}, {"", {}, "    0"}}},
        {In_2, "TX_SA", TX_SA, {{"123456", {kOnly5}, "12345"}}},
        {In_2, "TX_SA", TX_SA, {{"-5", {kNumbers}, "-0000"}}},
        {In_2,
         "TX_SA",
         TX_SA,
         {{"1a", {kNumbers}, "00001"},
          {"1a2", {kNumbers}, "00001"},
          {"    0", {kNumbers, kNumbers, kNumbers, kNumbers}, "00000"}}},
        {In_4, "RX_SA", RX_SA, {{"12.5", {}, "00013"}, {"", {}, "    0"}}},
    });
}

// TX_C is not rewritten, so "2" is reported once, and "01" is refused for its length although both
// characters are allowed. S_TEMP turns small letters into capitals and again needs the empty step
// between "x" and "X".
TEST(SingleCharacterBoxes, ChannelOccupationAndSeaTemperature) {
    run_box_cases({
        {In_2,
         "TX_C",
         TX_C,
         {{"1", {}, "1"},
          {"2", {k0Or1}, "1"},
          {"01", {kOneNumber}, "1"},
          {"", {}, "1"},
          {"0", {}, "0"}}},
        {In_2,
         "S_TEMP",
         S_TEMP,
         {{"w", {}, "W", "W"},
          {"x", {kWOrC, kWOrC}, "W", "X"},
          {"", {}, "W"},
          {"X", {kWOrC}, "W"},
          {"c", {}, "C", "C"},
          {"CW", {kOneLetter}, "C"}}},
    });
}

// Four to nine characters are stored as typed and padded on the right; fewer, or more than nine,
// give "14K0" instead, and just the longer text brings a message. The last row starts from a full
// field, so that a leftover "JN" would show if the new text did not replace all nine characters.
TEST(EmissionBoxes, Designations) {
    run_box_cases({
        {In_4,
         "DOA_TX",
         DOA_TX,
         {{"1", {}, "14K0     "},
          {"16", {}, "14K0     "},
          {"16K", {}, "14K0     "},
          {"16K0", {}, "16K0     "},
          {"16K0F", {}, "16K0F    "},
          {"16K0F3E", {}, "16K0F3E  "},
          // Shortened, it is the whole field: nothing of the longer text stays.
          {"16K0F3", {}, "16K0F3   "},
          {"16K0F", {}, "16K0F    "},
          {"", {}, "14K0     "},
          {"1234567890", {kOnly9Chars}, "14K0     "},
          {"16k0f3ej", {}, "16k0f3ej "}}},
        {In_4, "DOA_RX", DOA_RX, {{"16K0F3E", {}, "16K0F3E  "}}, "11K0F3EJN"},
    });
}

// DP_L is cut without a forced point, so 100 gives "100." where RX_GA gives "10..". I_PFS keeps
// its decimal and loses a digit before the point: 1000 gives "100.0" and -100 gives "-10.0". I_CFD
// has two places, so -5 is left as "-0".
TEST(CorrectionBoxes, DepolarizationFieldStrengthAndCorrectionFactor) {
    run_box_cases({
        {In_4,
         "DP_L",
         DP_L,
         {{"3", {}, "03.0"},
          {"12.5", {}, "12.5"},
          {"", {}, "00.0"},
          {"-3", {}, "-03."},
          {"100", {}, "100."},
          {"12345", {kOnly4}, "1234"}}},
        {In_4,
         "I_PFS",
         I_PFS,
         {{"45.5", {}, " 45.5"},
          {"5", {}, " 05.0"},
          {"-5", {}, "-05.0"},
          {"-45.5", {}, "-45.5"},
          {"123.45", {kOnly5}, "123.5"},
          {"1000", {}, "100.0"},
          {"-100", {}, "-10.0"},
          {"", {}, "     "},
          {" 45.5", {kNumbers}, " 45.5"}}},
        {In_3, "I_PFS", I_PFS, {{"1000", {}, "100.0"}, {"-100", {}, "-10.0"}, {"", {}, "     "}}},
        {In_4,
         "I_CFD",
         I_CFD,
         {{"5", {}, "05"},
          {"12", {}, "12"},
          {"123", {kOnly2}, "12"},
          {"1a", {kNumbers}, "01"},
          {"-5", {kNumbers}, "-0"},
          {"", {}, "  "}}},
    });
}

// Country codes are padded on the right, and a text that is too long leaves the field alone. The
// C_TO row proves that it is not cut: "dddd" would give "ddd", but "d  " stays. I_MCR does cut,
// 1000 to "100", and rounds 12.5 to "013".
TEST(LineDataBoxes, CountryCodesAndCrossBorderRange) {
    run_box_cases({
        {In_3,
         "C_FR",
         C_FR,
         {{"X", {}, "X  "},
          {"ab", {}, "ab "},
          {"ABC", {}, "ABC"},
          {"ABCD", {kOnly3Chars}, "ABC"},
          {"", {}, "   "}}},
        {In_3, "C_TO", C_TO, {{"d", {}, "d  "}, {"dddd", {kOnly3Chars}, "d  "}}},
        {In_3,
         "I_MCR",
         I_MCR,
         {{"5", {}, "005"},
          {"120", {}, "120"},
          {"1000", {kOnly3}, "100"},
          // Four characters: the length message comes first.
          {"12.5", {kOnly3, kNumbers}, "013"},
          {"-5", {kNumbers}, "-00"},
          {"", {}, "   "}}},
    });
}

// The two scalars, each typed one text after another.
struct ScalarStep {
    std::string typed;
    std::vector<std::string> messages;
    // Expected after the step even when the text was refused; it then repeats the previous value.
    std::int32_t value;
    // Left empty, it means that the box must still show exactly what was typed.
    std::optional<std::string> box = std::nullopt;
};

// The pointer to member lets one runner serve both scalars. One case and one box last through all
// steps, so the value and the box text carry over from step to step.
void run_scalar_steps(DataForm form, const std::string& name, std::int32_t CalculationCase::*scalar,
                      std::int32_t before, const std::vector<ScalarStep>& steps) {
    CalculationCase c;
    // Set before the box is wired and typed into, as a recalled value would be; the box itself
    // starts out empty.
    c.*scalar = before;
    WiredBox wired(form, name, c);
    // Leaves just this helper on failure; the calling test would carry on with its next statement.
    ASSERT_TRUE(wired.check);
    for (const ScalarStep& step : steps) {
        SCOPED_TRACE(name + " typed '" + step.typed + "'");
        // Without clearing, messages of earlier steps would count towards this one.
        wired.messages.texts.clear();
        wired.type(step.typed);
        EXPECT_EQ(wired.messages.texts, step.messages);
        EXPECT_EQ(c.*scalar, step.value);
        EXPECT_EQ(wired.box.text(), step.box.value_or(step.typed));
    }
}

// "n" stores 1 and "y" stores 0, so starting from 0 makes the first step a visible change. The
// empty step lets "X" count as a change after "x" was rewritten to it.
TEST(ScalarBoxes, DeygoutSwitch) {
    run_scalar_steps(In_4, "D_YN", &CalculationCase::D_YN, 0,
                     {{"n", {}, 1, "N"},
                      {"x", {kYOrN, kYOrN}, 1, "X"},
                      {"", {}, 1},
                      {"X", {kYOrN}, 1},
                      {"YN", {kOneLetter}, 1},
                      {"y", {}, 0, "Y"},
                      {"N", {}, 1}});
}

TEST(ScalarBoxes, BorderDistance) {
    // The ends are 2147483647 and -2147483648: typing 2147483648 is one too many and is held at
    // kMax, while -2147483648 is kMin itself.
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    // Messages do not stop the value here: "1234" is too long, yet 1234 is stored whole. Halves go
    // to the even neighbour, 2.5 to 2 and 3.5 to 4. When both messages apply, the length comes
    // first.
    run_scalar_steps(In_3, "B_DIST", &CalculationCase::B_DIST, 7,
                     {{"0", {}, 0},
                      {"10", {}, 10},
                      {"-1", {kNumbers}, -1},
                      {"2.5", {kNumbers}, 2},
                      {"3.5", {kNumbers}, 4},
                      {"1234", {kOnly3}, 1234},
                      {"1a", {kNumbers}, 1},
                      {"", {}, 0},
                      // Beyond the scalar's range: held at its ends.
                      {"2147483647", {kOnly3}, kMax},
                      {"2147483648", {kOnly3}, kMax},
                      {"-2147483648", {kOnly3, kNumbers}, kMin},
                      {"-99999999999", {kOnly3, kNumbers}, kMin},
                      {std::string(400, '9'), std::vector<std::string>{kOnly3}, kMax}});
    // A recalled value stays until the box is changed; typing and deleting
    // a character then gives 0.
    run_scalar_steps(In_3, "B_DIST", &CalculationCase::B_DIST, 25, {{"5", {}, 5}, {"", {}, 0}});
}

}  // namespace
}  // namespace fsf
