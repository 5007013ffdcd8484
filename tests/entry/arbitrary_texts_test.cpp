// Whatever reaches a box, its check ends, every field keeps exactly its
// width, and no field but the box's own changes.
#include <gtest/gtest.h>

#include <cfloat>
#include <random>
#include <string>
#include <vector>

#include "box_rules.h"
#include "entry_test_support.h"

namespace fsf {
namespace {

std::vector<std::string> arbitrary_texts() {
    std::vector<std::string> texts = {
        std::string(100000, '9'),
        "-" + std::string(100000, '9'),
        "0." + std::string(100000, '7'),
        std::string(100000, 'a'),
        std::string(100000, '\0'),
        std::string(100000, '\xB5'),
        std::string(1, '\0'),
        "\xFF",
        "-.",
        "1e308",
        std::string(400, '9') + "." + std::string(400, '9'),
    };
    std::mt19937 random(20240229);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pick(0, 13);
    std::uniform_int_distribution<std::size_t> short_length(0, 14);
    const std::string number_like = "0123456789.- ";
    for (int i = 0; i < 300; ++i) {
        std::string t(short_length(random), ' ');
        for (char& c : t) {
            const int p = pick(random);
            c = p < 13 ? number_like[static_cast<std::size_t>(p)] : static_cast<char>(byte(random));
        }
        texts.push_back(t);
    }
    std::string long_random(100000, ' ');
    for (char& c : long_random) c = static_cast<char>(byte(random));
    texts.push_back(long_random);
    return texts;
}

TEST(ArbitraryTexts, EveryBoxKeepsEveryFieldAtItsWidthAndTouchesOnlyItsOwn) {
    const std::vector<std::string> texts = arbitrary_texts();
    const CalculationCase defaults;
    for (const BoxListing& listed : box_listing()) {
        SCOPED_TRACE(std::string(form_name(listed.form)) + " " +
                     std::string(control_name(listed.box)));
        CalculationCase c;
        test::WiredBox box(listed.form, control_name(listed.box), c);
        ASSERT_TRUE(box.check);
        for (const std::string& t : texts) {
            box.messages.texts.clear();
            box.type(t);
            // Each examined character at most once per run, two runs at most,
            // and the length, set and range messages.
            ASSERT_LE(box.messages.texts.size(), 2 * t.size() + 4);
            for (const auto& d : field_definitions()) {
                ASSERT_EQ(c.get(d.field).size(), d.width) << d.name;
                if (listed.field != d.field) {
                    ASSERT_EQ(c.get(d.field), defaults.get(d.field)) << d.name;
                }
            }
            if (listed.scalar == Scalar::D_YN) {
                ASSERT_TRUE(c.D_YN == 0 || c.D_YN == 1);
            } else {
                ASSERT_EQ(c.D_YN, defaults.D_YN);
            }
            if (listed.scalar != Scalar::B_DIST) {
                ASSERT_EQ(c.B_DIST, defaults.B_DIST);
            }
        }
    }
}

// A value beyond the single range is held as the largest single, so it is
// formatted like any other over-long value instead of overflowing.
TEST(ArbitraryTexts, HugeValuesAreHeldAtTheLargestSingle) {
    EXPECT_EQ(single_value(std::string(50, '9')), FLT_MAX);
    EXPECT_EQ(single_value("-" + std::string(400, '9')), -FLT_MAX);
    EXPECT_EQ(single_value("0." + std::string(400, '0') + "1"), 0.0f);
    CalculationCase c;
    test::WiredBox azimuth(DataForm::In_2, "TX_AZ", c);
    azimuth.type(std::string(50, '9'));
    EXPECT_EQ(c.get(Field::TX_AZ), "340.8");  // 340282300000...0.0, cut, point at 4
    test::WiredBox frequency(DataForm::In_4, "RX_F", c);
    frequency.type("-" + std::string(400, '9'));
    EXPECT_EQ(c.get(Field::RX_F), "-3402.23000");
}

TEST(ArbitraryTexts, BorderDistanceIsHeldWithinThe32BitRange) {
    EXPECT_EQ(rounded_int32(2147483647.4), 2147483647);
    EXPECT_EQ(rounded_int32(2147483647.5), 2147483647);
    EXPECT_EQ(rounded_int32(1e300), 2147483647);
    EXPECT_EQ(rounded_int32(-2147483648.0), -2147483647 - 1);
    EXPECT_EQ(rounded_int32(-1e300), -2147483647 - 1);
    EXPECT_EQ(rounded_int32(-2.5), -2);
    EXPECT_EQ(rounded_int32(-1.0 / 0.0), -2147483647 - 1);
}

// Should a box hand back another text than the one written, the rewriting
// still comes to an end.
class ChangingBox : public Box {
  public:
    explicit ChangingBox(BoxCheck check) : check_(std::move(check)) {}
    std::string text() const override { return text_; }
    void set_text(std::string_view text) override {
        if (text == text_) return;
        text_ = std::string(text) + "x";  // never what was written
        ++changes;
        check_(*this);
    }
    int changes = 0;

  private:
    std::string text_;
    BoxCheck check_;
};

TEST(ArbitraryTexts, NestingEndsEvenWhenTheBoxAltersEveryWrite) {
    CalculationCase c;
    RecordingMessages m;
    ChangingBox letter(box_check(DataForm::In_2, ControlId::S_TEMP, c, m));
    letter.set_text("w");
    EXPECT_LE(letter.changes, 10);
    ChangingBox digits(box_check(DataForm::In_2, ControlId::LAT_D, c, m));
    digits.set_text("123");
    EXPECT_LE(digits.changes, 10);
    EXPECT_EQ(c.get(Field::TX_COORD).size(), 15u);
}

}  // namespace
}  // namespace fsf
