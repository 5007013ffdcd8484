/*
 * Checks the helpers that pad strings, read a number from the start of a text, and round or format
 * values, by comparing results with fixed expectations. The larger sets are tables of rows run
 * through one loop, whose failure message names the row's input. No test shares state with
 * another, so their order does not matter.
 */
#include "text_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace fsf {
namespace {

TEST(TextOperations, RightAlignmentAndZeroFilling) {
    EXPECT_EQ(right_aligned("350", 4), " 350");
    EXPECT_EQ(right_aligned("", 4), "    ");
    // A text already longer than the width comes back whole, not cut.
    EXPECT_EQ(right_aligned("12345", 4), "12345");
    EXPECT_EQ(zero_filled("5", 2), "05");
    EXPECT_EQ(zero_filled("7", 3), "007");
    // The sign counts towards the width: "-5" already has two characters, so no zero goes in.
    EXPECT_EQ(zero_filled("-5", 2), "-5");
    EXPECT_EQ(zero_filled("123", 2), "123");
}

TEST(TextOperations, LeadingNumberValue) {
    struct Row {
        std::string text;
        double value;
    };
    const std::vector<Row> rows = {
        {"12a", 12},
        {"a5", 0},
        {"-5", -5},
        {"", 0},
        {"12,5", 12},
        {"1.2.3", 1.2},
        {".", 0},
        {"-", 0},
        {" 45.5", 45.5},
        {"4 5", 45},
        {"- 5", -5},
        {"5-", 5},
        {"--5", 0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"147.77", 147.77},
        {"1234.56789", 1234.56789},
        {"0.1", 0.1},
        {"1e3", 1},
        {"0x10", 0},
    };
    for (const Row& r : rows) {
        // The comparison is exact: 0.1 and 147.77 must come out as the same double as the literal,
        // so a rounding error gathered digit by digit would fail here.
        EXPECT_EQ(leading_number_value(r.text), r.value) << "'" << r.text << "'";
    }
}

// Many decimals must not turn into integer digits once their place value
// becomes too small to be held.
TEST(TextOperations, LeadingNumberValueOfLongTexts) {
    EXPECT_NEAR(leading_number_value("0." + std::string(400, '1')), 1.0 / 9.0, 1e-15);
    // 5e-401 lies below the smallest positive double, about 4.9e-324, so the result is exactly
    // zero.
    EXPECT_EQ(leading_number_value("0." + std::string(400, '0') + "5"), 0.0);
    EXPECT_EQ(leading_number_value("7." + std::string(100000, '0')), 7.0);
    // 1e22 is the largest power of ten that a double holds exactly, so no tolerance is needed.
    EXPECT_EQ(leading_number_value("1" + std::string(22, '0')), 1e22);
    // Four hundred nines exceed the largest double, about 1.8e308, and give infinity.
    EXPECT_TRUE(std::isinf(leading_number_value(std::string(400, '9'))));
    EXPECT_LT(leading_number_value("-" + std::string(400, '9')), 0);
}

TEST(TextOperations, WholeNumberRoundingGoesToTheEvenNeighbour) {
    EXPECT_EQ(whole_number_rounded(2.5), 2);
    EXPECT_EQ(whole_number_rounded(3.5), 4);
    EXPECT_EQ(whole_number_rounded(-2.5), -2);
    EXPECT_EQ(whole_number_rounded(-3.5), -4);
    EXPECT_EQ(whole_number_rounded(2.4), 2);
    EXPECT_EQ(whole_number_rounded(2.6), 3);
}

TEST(TextOperations, PictureFormatting) {
    struct Row {
        double value;
        std::string picture;
        std::string text;
    };
    // A picture sets the least number of integer digits, not the most: 123456 under "000.0" keeps
    // all six, and 99.96 under "00.0" carries to 100.0.
    const std::vector<Row> rows = {
        {12.34, "00000", "00012"}, {7, "000.0", "007.0"},
        {5, "#00.0", "05.0"},      {-5, "#00.0", "-05.0"},
        {2.5, "0", "3"},  // halves away from zero, unlike whole-number rounding
        {-2.5, "0", "-3"},         {123456, "000.0", "123456.0"},
        {99.96, "00.0", "100.0"},  {0.05, "0.0", "0.1"},
        {-0.04, "0.0", "0.0"},  // no "-" before a value that shows as zero
        {1.5, "###0.00", "1.50"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(picture_formatted(r.value, r.picture), r.text)
            << r.value << " with " << r.picture;
    }
}

// A single enters by its decimal form to seven significant digits.
TEST(TextOperations, PictureFormattingOfSingles) {
    struct Row {
        float value;
        std::string picture;
        std::string text;
    };
    // 1234.56789f enters as 1234.568, so the last two of its five decimals are zeros.
    const std::vector<Row> rows = {
        {12.45f, "000.0", "012.5"},
        {450.1234f, "00000.00000", "00450.12340"},
        {1234.56789f, "00000.00000", "01234.56800"},
        {147.77f, "00000.00000", "00147.77000"},
        {123.45f, "#00.0", "123.5"},
        {-7.5f, "000.0", "-007.5"},
        {12.5f, "00000", "00013"},
        {-5.0f, "00", "-05"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(picture_formatted_single(r.value, r.picture), r.text)
            << r.value << " with " << r.picture;
    }
    // The same value as a double keeps its binary excess and rounds down.
    EXPECT_EQ(picture_formatted(static_cast<double>(12.45f), "000.0"), "012.4");
}

TEST(TextOperations, IntegerText) {
    EXPECT_EQ(integer_text(-12), "-12");
    EXPECT_EQ(integer_text(0), "0");
}

}  // namespace
}  // namespace fsf
