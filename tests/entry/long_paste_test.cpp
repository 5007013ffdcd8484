// A long paste into a box whose rule warns once per character: one run of a
// check shows the same message at most ten times in a row, and the program
// goes on; short texts warn as they always did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_rules.h"
#include "entry_test_support.h"

namespace fsf {
namespace {

using test::WiredBox;

const std::string kLongitudeDegrees =
    "Longitude degrees are only allowed to be in the range 0 to 180";

std::vector<std::string> times(std::size_t n, std::string_view text) {
    return std::vector<std::string>(n, std::string(text));
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(LongPaste, AMegabyteIntoLongDShowsTenOfItsMessagesAndGoesOn) {
    CalculationCase c;
    WiredBox wired(DataForm::In_2, "LONG_D", c);
    wired.type(std::string(1 << 20, 'x'));
    // The cut to three characters runs the check again first, on "xxx";
    // then the first run reports the length and its million characters, of
    // which ten are shown.
    EXPECT_EQ(wired.messages.texts,
              joined({times(3, kOnlyNumbers), {kLongitudeDegrees}, times(10, kOnlyNumbers)}));
    EXPECT_EQ(wired.box.text(), "xxx");
    EXPECT_EQ(c.get(Field::TX_COORD).substr(0, 3), "xxx");

    // The box goes on working as before.
    wired.messages.texts.clear();
    wired.type("12");
    EXPECT_TRUE(wired.messages.texts.empty());
    EXPECT_EQ(c.get(Field::TX_COORD).substr(0, 3), "012");
}

TEST(LongPaste, EveryRunCountsItsOwnRepeats) {
    struct Row {
        DataForm form;
        const char* box;
        std::string text;
        std::vector<std::string> messages;
    };
    const std::vector<Row> rows{
        // Short texts warn once per wrong character, as they always did.
        {DataForm::In_2, "TX_AZ", "aaaa", times(4, kOnlyNumbers)},
        {DataForm::In_2, "TX_F", "aaaaaaaaaa", times(10, kOnlyNumbers)},
        // A box that reports its last character once per character.
        {DataForm::In_2, "H_TX", std::string(5000, 'x'),
         joined({{"Only 4 numbers are permissible!"}, times(10, kOnlyNumbers)})},
        // Wrong characters on both sides of a right one: the row goes on
        // across it, and what follows the tenth is dropped.
        {DataForm::In_2, "TX_P", std::string(6, 'a') + "1" + std::string(600, 'a'),
         joined({{"Only 6 numbers are permissible!"}, times(10, kOnlyNumbers)})},
        {DataForm::In_4, "DOA_TX", std::string(100000, 'x'), {"Only 9 characters are permissible"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.box);
        CalculationCase c;
        WiredBox wired(row.form, row.box, c);
        wired.type(row.text);
        EXPECT_EQ(wired.messages.texts, row.messages);
    }
}

}  // namespace
}  // namespace fsf
