/*
 * Holds the box table returned by box_listing() against a literal table of rows, then uses the
 * same rows to drive the checks themselves. The first test compares the two tables position by
 * position. The second types each row's text into a box wired to a new case and compares the
 * outcome with an untouched case. The remaining tests cover lookups that must find nothing, and
 * boxes that share a field or must keep out of another station's.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "box_checks.h"
#include "calculation_case.h"
#include "entry_test_support.h"

namespace fsf {
namespace {

using test::WiredBox;

// Every box of the three forms in Tab order, what it fills, and one text
// that shows the box reaching it: the field's text (or the scalar) after that
// text is typed into the box of a case at its start-up defaults.
struct Listed {
    // Rows come from f and s, so one of field and scalar holds a value and the other is empty; the
    // comparisons below rely on that.
    DataForm form;
    std::string name;
    std::optional<Field> field;
    std::optional<Scalar> scalar;
    std::string typed;
    std::string field_after;
    std::int32_t scalar_after = 0;
};

// Leaves scalar_after at its initializer 0, which is not read for a field row.
Listed f(DataForm form, std::string name, Field field, std::string typed, std::string after) {
    return {form, std::move(name), field, std::nullopt, std::move(typed), std::move(after)};
}
// The empty field_after is a filler: with no field set, the row matches no field definition and
// the text is not compared.
Listed s(DataForm form, std::string name, Scalar scalar, std::string typed, std::int32_t after) {
    return {form, std::move(name), std::nullopt, scalar, std::move(typed), "", after};
}

// The static table is built on the first call, so the returned reference stays valid and both
// tests read the same rows.
const std::vector<Listed>& expected_listing() {
    using enum DataForm;
    using enum Field;
    // Row order counts, because the table is compared by index. A coordinate box replaces just its
    // own part of the fifteen characters: "12" in LONG_M turns 010E000050N0000 into
    // 010E120050N0000, while "34" in LONG_S lands two places later and gives 010E003450N0000.
    static const std::vector<Listed> listing = {
        f(In_2, "LONG_D", TX_COORD, "7", "007E000050N0000"),
        f(In_2, "E_W", TX_COORD, "W", "010W000050N0000"),
        f(In_2, "LONG_M", TX_COORD, "12", "010E120050N0000"),
        f(In_2, "LONG_S", TX_COORD, "34", "010E003450N0000"),
        f(In_2, "LAT_D", TX_COORD, "5", "010E000005N0000"),
        f(In_2, "LAT_M", TX_COORD, "56", "010E000050N5600"),
        f(In_2, "LAT_S", TX_COORD, "7", "010E000050N0007"),
        f(In_2, "H_TX", H_TX, "350", " 350"),
        f(In_2, "TX_HANT", TX_HANT, "25", "  25"),
        f(In_2, "TX_ATH", TX_ATH, "123ab67", "123ab67"),
        f(In_2, "TX_AZ", TX_AZ, "45", "045.0"),
        f(In_2, "TX_ATV", TX_ATV, "7654321", "7654321"),
        f(In_2, "TX_EL", TX_EL, "-5", "-05.0"),
        f(In_2, "TX_P", TX_P, "12.34", "0012.3"),
        f(In_2, "TX_EI", TX_EI, "i", "I"),
        f(In_2, "TX_F", TX_F, "450", "00450.00000"),
        f(In_2, "TX_FE", TX_FE, "g", "G"),
        f(In_2, "TX_C", TX_C, "1", "1"),
        f(In_2, "DSEA_I", DSEA_I, "12", "   12"),
        f(In_2, "S_TEMP", S_TEMP, "w", "W"),
        f(In_2, "TX_SA", TX_SA, "7", "00007"),

        s(In_3, "B_DIST", Scalar::B_DIST, "10", 10),
        f(In_3, "C_FR", C_FR, "d", "d  "),
        f(In_3, "C_TO", C_TO, "ab", "ab "),
        f(In_3, "I_PFS", I_PFS, "45.5", " 45.5"),
        f(In_3, "I_MCR", I_MCR, "5", "005"),

        s(In_4, "D_YN", Scalar::D_YN, "n", 1),
        f(In_4, "LONG_D", RX_COORD, "7", "007E300050N3000"),
        f(In_4, "E_W", RX_COORD, "w", "010W300050N3000"),
        f(In_4, "LONG_M", RX_COORD, "12", "010E120050N3000"),
        f(In_4, "LONG_S", RX_COORD, "34", "010E303450N3000"),
        f(In_4, "LAT_D", RX_COORD, "5", "010E300005N3000"),
        f(In_4, "LAT_M", RX_COORD, "56", "010E300050N5600"),
        f(In_4, "LAT_S", RX_COORD, "7", "010E300050N3007"),
        f(In_4, "H_RX", H_RX, "-50", " -50"),
        f(In_4, "RX_HANT", RX_HANT, "5", "   5"),
        f(In_4, "RX_ATH", RX_ATH, "000nd00", "000nd00"),
        f(In_4, "RX_AZ", RX_AZ, "360", "360.0"),
        f(In_4, "RX_ATV", RX_ATV, "abcdefg", "abcdefg"),
        f(In_4, "RX_EL", RX_EL, "45.5", "045.5"),
        f(In_4, "RX_F", RX_F, "1234.56789", "01234.56800"),
        f(In_4, "RX_FE", RX_FE, "K", "k"),
        f(In_4, "RX_GA", RX_GA, "5", "05.0"),
        f(In_4, "RX_EI", RX_EI, "I", "I"),
        f(In_4, "DOA_TX", DOA_TX, "16K0F3E", "16K0F3E  "),
        f(In_4, "DOA_RX", DOA_RX, "8K50", "8K50     "),
        f(In_4, "RX_SA", RX_SA, "12.5", "00013"),
        f(In_4, "I_PFS", I_PFS, "-5", "-05.0"),
        f(In_4, "DP_L", DP_L, "3", "03.0"),
        f(In_4, "I_CFD", I_CFD, "5", "05"),
    };
    return listing;
}

TEST(BoxListing, ListsEveryBoxOfTheThreeFormsInTabOrderWithWhatItFills) {
    const auto& expected = expected_listing();
    const auto& listing = box_listing();
    // Must stop the test on a mismatch, since the loop indexes listing by the size of expected and
    // would read past the end of a shorter one.
    ASSERT_EQ(listing.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(std::string(form_name(expected[i].form)) + " " + expected[i].name);
        EXPECT_EQ(listing[i].form, expected[i].form);
        EXPECT_EQ(control_name(listing[i].box), expected[i].name);
        // For a scalar row the expected field is empty, so the listing must name no field there;
        // the next check does the same for field rows.
        EXPECT_EQ(listing[i].field, expected[i].field);
        EXPECT_EQ(listing[i].scalar, expected[i].scalar);
    }
}

// Whatever is not D_YN reads B_DIST, so a further scalar would need its own case here.
std::int32_t scalar_of(const CalculationCase& c, Scalar scalar) {
    return scalar == Scalar::D_YN ? c.D_YN : c.B_DIST;
}

// Found through the lookup, each box fills what the listing says and
// nothing else.
TEST(BoxListing, EveryListedBoxIsFoundAndFillsItsFieldOrScalarOnly) {
    const CalculationCase defaults;
    for (const Listed& row : expected_listing()) {
        SCOPED_TRACE(std::string(form_name(row.form)) + " " + row.name + " typed '" + row.typed +
                     "'");
        // A new case for each row keeps what one box wrote from showing up in the comparison for
        // the next.
        CalculationCase c;
        WiredBox box(row.form, row.name, c);
        ASSERT_TRUE(box.check);
        box.type(row.typed);
        EXPECT_TRUE(box.messages.texts.empty());
        for (const auto& d : field_definitions()) {
            // An empty optional equals no field, so in a scalar row each field takes the else
            // branch and must still hold its default.
            if (row.field == d.field) {
                EXPECT_EQ(c.get(d.field), row.field_after);
            } else {
                EXPECT_EQ(c.get(d.field), defaults.get(d.field)) << d.name;
            }
        }
        // The row for B_DIST typed "10" expects B_DIST to be 10 and D_YN to keep its default; a
        // field row expects both defaults.
        for (Scalar sc : {Scalar::D_YN, Scalar::B_DIST}) {
            EXPECT_EQ(scalar_of(c, sc),
                      row.scalar == sc ? row.scalar_after : scalar_of(defaults, sc));
        }
        EXPECT_EQ(c.CMODE, defaults.CMODE);
        EXPECT_EQ(c.PAR4, defaults.PAR4);
    }
}

// The first three names do exist on other forms: RX_AZ on In_4, LONG_D on In_2 and In_4, B_DIST on
// In_3. The lookup must therefore go by form and name together.
TEST(BoxListing, NamesNotOnAFormFindNoCheck) {
    CalculationCase c;
    RecordingMessages m;
    EXPECT_FALSE(box_check(DataForm::In_2, ControlId::RX_AZ, c, m));
    EXPECT_FALSE(box_check(DataForm::In_3, ControlId::LONG_D, c, m));
    EXPECT_FALSE(box_check(DataForm::In_4, ControlId::B_DIST, c, m));
    EXPECT_FALSE(box_check(DataForm::In_4, ControlId::FS_TXT, c, m));
    EXPECT_FALSE(box_check(DataForm::In_2, ControlId::None, c, m));
}

// The two coordinate families share their rules but never their field.
TEST(BoxListing, EachStationsCoordinateBoxesWriteOnlyThatStationsField) {
    const std::vector<std::string> names = {"LONG_D", "E_W",   "LONG_M", "LONG_S",
                                            "LAT_D",  "LAT_M", "LAT_S"};
    const std::vector<std::string> texts = {"1", "w", "12", "123", "1234", "", "9x", "-5", "E"};
    for (auto [form, own, other] : {std::tuple{DataForm::In_2, Field::TX_COORD, Field::RX_COORD},
                                    std::tuple{DataForm::In_4, Field::RX_COORD, Field::TX_COORD}}) {
        // All seven boxes write into this one case, so a stray write by any of them is still there
        // to be seen at the end, unless a later one undoes it.
        CalculationCase c;
        const std::string other_before = c.get(other);
        const std::string own_before = c.get(own);
        for (const auto& name : names) {
            WiredBox box(form, name, c);
            for (const auto& t : texts) box.type(t);
        }
        EXPECT_EQ(c.get(other), other_before) << form_name(form);
        // Without this the test would also pass if the boxes wrote nothing at all.
        EXPECT_NE(c.get(own), own_before) << form_name(form);
    }
}

TEST(BoxListing, EitherPermissibleFieldStrengthBoxOverwritesWhatTheOtherWrote) {
    CalculationCase c;
    WiredBox line(DataForm::In_3, "I_PFS", c);
    WiredBox receiver(DataForm::In_4, "I_PFS", c);
    receiver.type("45.5");
    EXPECT_EQ(c.get(Field::I_PFS), " 45.5");
    line.type("12");
    EXPECT_EQ(c.get(Field::I_PFS), " 12.0");
    receiver.type("-5");
    EXPECT_EQ(c.get(Field::I_PFS), "-05.0");
    // This box still holds "12", so emptying it is a change and blanks the shared field, although
    // the receiver's box goes on showing "-5".
    line.type("");
    EXPECT_EQ(c.get(Field::I_PFS), "     ");
}

}  // namespace
}  // namespace fsf
