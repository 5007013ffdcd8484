// The rule of type sizes on a measure of fixed widths: each character 5
// pixels wide and a line 12 pixels high at 8 points, both in proportion to
// the size and the width to the stretch; wrapped greedily at blanks.
#include "caption_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace fsf::forms {
namespace {

class FixedMeasure : public CaptionToolkit {
  public:
    TextExtent extent(std::string_view text, double point_size, int stretch,
                      int wrap_width) const override {
        const double per_char = 5.0 * point_size / 8.0 * stretch / 100.0;
        const int line_height = static_cast<int>(std::lround(12.0 * point_size / 8.0));
        auto width_of = [&](std::size_t chars) {
            return static_cast<int>(std::lround(static_cast<double>(chars) * per_char));
        };
        if (wrap_width <= 0) return {width_of(text.size()), line_height};
        int lines = 1, widest = 0;
        std::size_t line = 0;  // characters on the current line
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            const std::size_t word = end - at;
            const std::size_t longer = line == 0 ? word : line + 1 + word;
            if (line > 0 && width_of(longer) > wrap_width) {
                widest = std::max(widest, width_of(line));
                ++lines;
                line = word;
            } else {
                line = longer;
            }
            at = end + 1;
        }
        widest = std::max(widest, width_of(line));
        return {widest, lines * line_height};
    }
    // The sign after a cut beginning is one character wide.
    TextExtent cut_extent(std::string_view beginning, double point_size) const override {
        return extent(std::string(beginning) + "~", point_size, 100, 0);
    }
    PixelRect caption_area(ControlKind kind, int width, int height) const override {
        // An option's indicator takes the first 20 pixels; a text box keeps
        // 2 pixels clear on either side.
        if (kind == ControlKind::Option) return {20, 0, width - 20, height};
        if (kind == ControlKind::TextBox) return {2, 0, width - 4, height};
        return {0, 0, width, height};
    }
};

const FixedMeasure kMeasure;

TEST(CaptionFit, OneLineWrapOrSmallerInThatOrder) {
    struct Case {
        const char* text;
        int width, height;
        bool may_wrap;
        CaptionFit expected;
    };
    const Case cases[] = {
        // "Seconds": 35 pixels at 8 points.
        {"Seconds", 40, 12, true, {8.0, 100, false, true}},
        {"Seconds", 35, 12, true, {8.0, 100, false, true}},
        // One word cannot wrap: smaller, 30 pixels at 7 points.
        {"Seconds", 31, 12, true, {7.0, 100, false, true}},
        // Two lines where the row is high enough, at the form's size.
        {"Radius of Rx service area:", 80, 24, true, {8.0, 100, true, true}},
        // Not where the control may not wrap, nor where the row holds one line.
        {"Radius of Rx service area:", 80, 24, false, {6.0, 100, false, false}},
        {"Radius of Rx service area:", 110, 12, true, {6.5, 100, false, true}},
        // Nothing fits: the smallest size, marked as not fitting.
        {"Radius of Rx service area:", 20, 12, true, {6.0, 100, true, false}},
    };
    for (const Case& c : cases) {
        const CaptionFit f = fit_caption(kMeasure, c.text, c.width, c.height, 8.0, c.may_wrap);
        EXPECT_EQ(f.point_size, c.expected.point_size) << c.text << " in " << c.width;
        EXPECT_EQ(f.wrap, c.expected.wrap) << c.text << " in " << c.width;
        EXPECT_EQ(f.fits, c.expected.fits) << c.text << " in " << c.width;
    }
}

// "Type (E or I):" is 70 pixels at 8 points; in 66 it would break before
// "I):" alone. One line half a point smaller (66 pixels) reads better.
TEST(CaptionFit, ASmallerLineInPlaceOfALoneWordOnTheLastLine) {
    const CaptionFit f = fit_caption(kMeasure, "Type (E or I):", 66, 24, 8.0, true);
    EXPECT_EQ(f.point_size, 7.5);
    EXPECT_FALSE(f.wrap);
    // The lone word stays where only a size more than a point smaller holds
    // the line.
    const CaptionFit g = fit_caption(kMeasure, "Type (E or I):", 55, 24, 8.0, true);
    EXPECT_EQ(g.point_size, 8.0);
    EXPECT_TRUE(g.wrap);
    // A longer caption wraps as its row allows, a last word alone or not:
    // "Rx height above sea level (if known):" ends with "known):" alone in 180.
    const CaptionFit h =
        fit_caption(kMeasure, "Rx height above sea level (if known):", 180, 24, 8.0, true);
    EXPECT_EQ(h.point_size, 8.0);
    EXPECT_TRUE(h.wrap);
}

TEST(CaptionFit, KeepingTheSizeNarrowsTheGlyphsFirst) {
    // 32 characters: 360 pixels at 18 points, 288 at 80 % of the width.
    const std::string alarm = "Calculation  ....Please wait....";
    const CaptionFit f = fit_caption(kMeasure, alarm, 300, 40, 18.0, false, true);
    EXPECT_EQ(f.point_size, 18.0);
    EXPECT_EQ(f.stretch, 80);
    EXPECT_TRUE(f.fits);
}

// "-1234567890.5" is 13 characters: 65 pixels at 8 points, 49 at 6.
TEST(CaptionFit, AValueTooWideIsDrawnSmallerThenAsItsBeginningWithTheSign) {
    struct Case {
        const char* text;
        int width;
        double point_size;
        std::size_t shown;
        bool cut;
    };
    const Case cases[] = {
        {"-1234567890.5", 65, 8.0, 13, false},
        // 61 pixels at 7.5 points, 57 at 7.
        {"-1234567890.5", 60, 7.0, 13, false},
        {"-1234567890.5", 49, 6.0, 13, false},
        // Not whole even at 6 points: eleven characters and the sign, 45 pixels.
        {"-1234567890.5", 45, 6.0, 11, true},
        {"-1234567890.5", 48, 6.0, 11, true},
        // Room for the sign alone, and not even for that.
        {"-1234567890.5", 8, 6.0, 1, true},
        {"-1234567890.5", 2, 6.0, 0, true},
        // A blank before the sign is dropped: "ab" in place of "ab ".
        {"ab cdefgh", 15, 6.0, 2, true},
        {"", 0, 8.0, 0, false},
    };
    for (const Case& c : cases) {
        const ValueFit f = fit_value_text(kMeasure, c.text, c.width, 12, 8.0, false);
        EXPECT_EQ(f.fit.point_size, c.point_size) << c.text << " in " << c.width;
        EXPECT_EQ(f.shown, c.shown) << c.text << " in " << c.width;
        EXPECT_EQ(f.cut, c.cut) << c.text << " in " << c.width;
        EXPECT_EQ(f.fit.fits, !c.cut) << c.text << " in " << c.width;
        EXPECT_FALSE(f.fit.wrap) << c.text << " in " << c.width;
    }
}

// An empty form of 400 x 100 pixels at 96 dpi.
FormLayout empty_form(FormId id) {
    FormLayout f;
    f.id = id;
    f.name = "test";
    f.width = 15 * 400;
    f.height = 15 * 100;
    return f;
}

FormLayout two_rows() {
    FormLayout f = empty_form(FormId::Output_P);
    // A long line whose rectangle the row above overlaps by one pixel (15
    // twips at 96 dpi), a value beside the caption of the row above.
    f.controls.push_back(
        {ControlKind::Label, ControlId::None, "Error value:", 0, 0, 15 * 100, 15 * 21});
    f.controls.push_back(
        {ControlKind::Label, ControlId::FS_TXT, "", 15 * 100, 0, 15 * 100, 15 * 21});
    f.controls.push_back(
        {ControlKind::Label, ControlId::ERR_Long_TXT, "", 0, 15 * 20, 15 * 400, 15 * 20});
    return f;
}

TEST(CaptionFit, AControlOverlappingByAPixelOrTwoIsNoNeighbour) {
    const FormLayout f = two_rows();
    // The sentence keeps the whole row; the caption of the row above is cut
    // where its value starts.
    const PixelRect sentence = text_room(f, 2, 96.0);
    EXPECT_EQ(sentence.width, 400);
    EXPECT_EQ(sentence.height, 20);
    const PixelRect caption = text_room(f, 0, 96.0);
    EXPECT_EQ(caption.width, 100);
    // A control that shares more than two pixels is a neighbour.
    FormLayout deeper = f;
    deeper.controls[1].height = 15 * 30;
    EXPECT_EQ(text_room(deeper, 2, 96.0).width, 100);
}

TEST(CaptionFit, OneSizePerFormOptionsShareTheSmallest) {
    FormLayout f = empty_form(FormId::In_1);
    f.controls.push_back(
        {ControlKind::Option, ControlId::Option1, "Short", 0, 0, 15 * 100, 15 * 12});
    f.controls.push_back({ControlKind::Option, ControlId::Option2, "A longer option text", 0,
                          15 * 15, 15 * 100, 15 * 12});
    f.controls.push_back(
        {ControlKind::Label, ControlId::None, "Minutes", 0, 15 * 30, 15 * 100, 15 * 12});
    f.controls.push_back(
        {ControlKind::TextBox, ControlId::LAT_D, "", 0, 15 * 45, 15 * 100, 15 * 12});
    const std::vector<CaptionFit> fits = fit_form(f, {}, kMeasure, 96.0, 8.0);
    ASSERT_EQ(fits.size(), 4u);
    // "A longer option text" (20 characters) needs 6 points in 80 pixels.
    EXPECT_EQ(fits[1].point_size, 6.0);
    EXPECT_EQ(fits[0].point_size, fits[1].point_size);
    EXPECT_EQ(fits[2].point_size, 8.0);
    EXPECT_EQ(fits[3].point_size, 8.0);
    // A text given in place of the table's caption is the one fitted.
    const std::vector<CaptionFit> given =
        fit_form(f, {"", "", "A much longer caption text", ""}, kMeasure, 96.0, 8.0);
    EXPECT_LT(given[2].point_size, 8.0);
}

TEST(CaptionFit, AValueInAResultBoxKeepsClearOfItsMarginsAndALabelWrapsAsACaption) {
    FormLayout f = empty_form(FormId::Output_P);
    f.controls.push_back({ControlKind::TextBox, ControlId::LAT_D, "", 0, 0, 15 * 50, 15 * 12});
    f.controls.push_back({ControlKind::Label, ControlId::FS_TXT, "", 0, 15 * 20, 15 * 50, 15 * 12});
    f.controls.push_back(
        {ControlKind::Label, ControlId::INFO_TXT1, "", 0, 15 * 40, 15 * 80, 15 * 24});
    // 49 pixels at 6 points: whole in the label's 50, cut in the box's 46.
    const ValueFit box = fit_value(f, 0, "-1234567890.5", kMeasure, 96.0, 8.0);
    EXPECT_TRUE(box.cut);
    EXPECT_EQ(box.shown, 11u);
    const ValueFit label = fit_value(f, 1, "-1234567890.5", kMeasure, 96.0, 8.0);
    EXPECT_FALSE(label.cut);
    EXPECT_EQ(label.fit.point_size, 6.0);
    // A sentence in a label two lines high breaks at blanks at the form's size.
    const ValueFit lines = fit_value(f, 2, "Radius of Rx service area:", kMeasure, 96.0, 8.0);
    EXPECT_FALSE(lines.cut);
    EXPECT_TRUE(lines.fit.wrap);
    EXPECT_EQ(lines.fit.point_size, 8.0);
    // Too long for two lines even at 6 points: one line and the sign.
    const ValueFit longer =
        fit_value(f, 2, "Radius of Rx service area: as far as the eye can see and further",
                  kMeasure, 96.0, 8.0);
    EXPECT_TRUE(longer.cut);
    EXPECT_FALSE(longer.fit.wrap);
    EXPECT_EQ(longer.shown, 20u);
}

}  // namespace
}  // namespace fsf::forms
