/*
 * Checks how calculation results become the texts of two output forms, P and L, and in which order
 * those texts are delivered. Each test starts from a blank fixed-width record, overwrites chosen
 * positions and numeric cells, then compares the control and text pairs that come back. The order
 * test reads the pairs as a list, while the value tests turn them into a map and look them up by
 * control. The last two tests call the distance sentence and the information lines directly,
 * without a form.
 */
#include "result_texts.h"

#include <gtest/gtest.h>

#include <map>

#include "result_messages.h"

namespace fsf {
namespace {

// The record is 459 characters long, and replacements must keep that length because fields are
// found by position alone.
CalculationResults blank_results() {
    CalculationResults r;
    r.INTSTR = std::string(459, ' ');
    return r;
}

// Code 1 sits at index 431, so code 27 lands at 431 + 27 - 1 = 457. Codes are not range checked
// here.
void set_flags(std::string& intstr, std::initializer_list<int> codes) {
    for (int code : codes) intstr[431 + code - 1] = 'T';
}

// The map sorts by control and so loses the filling order; had a control come twice, emplace would
// keep its first text.
std::map<ResultControl, std::string> as_map(const ResultTexts& texts) {
    std::map<ResultControl, std::string> out;
    for (const auto& [control, text] : texts) out.emplace(control, text);
    return out;
}

TEST(ResultTexts, FillingOrderOfBothForms) {
    auto r = blank_results();
    std::string err;
    using enum ResultControl;
    std::vector<ResultControl> p, l;
    for (auto& [name, text] : output_p_texts(r, err)) p.push_back(name);
    for (auto& [name, text] : output_l_texts(r, err)) l.push_back(name);
    EXPECT_EQ(p, (std::vector<ResultControl>{
                     Version_TXT, Error_TXT, Cmode_TXT, ERR_Long_TXT, FS_TXT, PERMFS_TXT, PROTM_TXT,
                     PRT_TXT, D_TXT, TX_N_TXT, RX_N_TXT, INFO_TXT1, INFO_TXT2, INFO_TXT3, INFO_TXT4,
                     INFO_TXT5, INFO_TXT6, INFO_TXT7, INFO_TXT8}));
    EXPECT_EQ(l, (std::vector<ResultControl>{
                     Version_TXT, Cmode_TXT,  Error_TXT, ERR_Long_TXT, FS_TXT,     LANDFR_TXT,
                     PERMFS_TXT,  LANDTO_TXT, PROTM_TXT, DISTBOR_TXT,  BORCOO_TXT, BORDIS_TXT,
                     BORDIR_TXT,  H_TX_TDB,   HEFF_TXT,  DH_TXT,       CDH_TXT,    TX_N_TXT,
                     INFO_TXT1,   INFO_TXT2,  INFO_TXT3, INFO_TXT4}));
}

TEST(ResultTexts, ValuesOfOutputP) {
    auto r = blank_results();
    r.INTSTR.replace(374, 6, "V1.234");
    // The 15 characters are longitude and latitude with nothing between them. The expected text
    // has a blank after the eighth character, which makes 16.
    r.INTSTR.replace(401, 15, "010E000050N0000");
    r.INTSTR.replace(416, 15, "010E300050N3000");
    r.cells.ERR_VALUE = 0;
    r.cells.CMODE = 3;
    r.cells.FS = 999.9f;
    r.cells.PERMFS = 52.456f;
    r.cells.PROTM = -3.2f;
    // This cell is shown with one decimal, so 412.46 becomes 412.5, whereas the field strengths
    // above keep two.
    r.cells.PRT = 412.46f;
    r.cells.D_TXRX = 66.04;
    std::string err;
    auto t = as_map(output_p_texts(r, err));
    EXPECT_EQ(t[ResultControl::Version_TXT], "V1.234");
    EXPECT_EQ(t[ResultControl::Error_TXT], "0");
    EXPECT_EQ(t[ResultControl::Cmode_TXT], "3");
    EXPECT_EQ(t[ResultControl::ERR_Long_TXT], " ");
    EXPECT_EQ(t[ResultControl::FS_TXT], "999.90");
    EXPECT_EQ(t[ResultControl::PERMFS_TXT], "52.46");
    EXPECT_EQ(t[ResultControl::PROTM_TXT], "-3.20");
    EXPECT_EQ(t[ResultControl::PRT_TXT], "412.5");
    EXPECT_EQ(t[ResultControl::D_TXT], "66.0");
    EXPECT_EQ(t[ResultControl::TX_N_TXT], "010E0000 50N0000");
    EXPECT_EQ(t[ResultControl::RX_N_TXT], "010E3000 50N3000");
    EXPECT_EQ(t[ResultControl::RX_N_TXT].size(), 16u);
}

TEST(ResultTexts, ErrorWithoutTextShowsTheNumberAndAnEmptyText) {
    auto r = blank_results();
    r.cells.ERR_VALUE = 1001;
    std::string err;
    auto t = as_map(output_p_texts(r, err));
    EXPECT_EQ(t[ResultControl::Error_TXT], "1001");
    EXPECT_EQ(t[ResultControl::ERR_Long_TXT], "");
    // Unlike 1001, this number has a message, which must arrive both in the form's text and in the
    // error string passed in.
    r.cells.ERR_VALUE = 1026;
    t = as_map(output_l_texts(r, err));
    EXPECT_EQ(t[ResultControl::ERR_Long_TXT], "Selected (border-) line data is not available.");
    EXPECT_EQ(err, "Selected (border-) line data is not available.");
}

TEST(ResultTexts, ValuesOfOutputL) {
    auto r = blank_results();
    // One six-character field feeds two controls: indexes 176 to 178 give LANDTO_TXT, 179 to 181
    // give LANDFR_TXT.
    r.INTSTR.replace(176, 6, "ABCDEF");
    // The same 15-character layout as in the P form, but here two blanks separate the halves.
    r.INTSTR.replace(386, 15, "010E300050N3000");
    r.cells.B_DIST = 12;
    // As a float this is about 41.0050011, just above the half, so two decimals give 41.01.
    r.cells.FS_LINE = 41.005f;
    r.cells.BORDIS = 12.3456;
    r.cells.BORDIR = 45.0;
    r.cells.H_TX_TDB = -7;
    r.cells.HEFF = 412.5f;
    r.cells.DH = 50.0f;
    r.cells.CDH = 1.2345f;
    std::string err;
    auto t = as_map(output_l_texts(r, err));
    EXPECT_EQ(t[ResultControl::LANDTO_TXT], "ABC");
    EXPECT_EQ(t[ResultControl::LANDFR_TXT], "DEF");
    EXPECT_EQ(t[ResultControl::BORCOO_TXT], "010E3000  50N3000");
    EXPECT_EQ(t[ResultControl::BORDIS_TXT], "12.346");
    EXPECT_EQ(t[ResultControl::BORDIR_TXT], "45.00");
    EXPECT_EQ(t[ResultControl::H_TX_TDB], "-7");
    EXPECT_EQ(t[ResultControl::HEFF_TXT], "412.5");
    EXPECT_EQ(t[ResultControl::DH_TXT], "50.0");
    EXPECT_EQ(t[ResultControl::CDH_TXT],
              "1.23");  // 1.2345 held as a single is 1.2345000: below the half
    EXPECT_EQ(t[ResultControl::FS_TXT], "41.01");
    EXPECT_EQ(t[ResultControl::DISTBOR_TXT], "The calculation is performed on the  12 km line.");
}

// Zero and negative distances select sentences of their own; a positive one is inserted as a
// number, with an extra blank before two digits.
TEST(ResultTexts, DistanceSentences) {
    EXPECT_EQ(distance_to_line_sentence(0), "The calculation is performed on the borderline.");
    EXPECT_EQ(distance_to_line_sentence(-5),
              "The calculation of the maximum crossborder range is performed.");
    EXPECT_EQ(distance_to_line_sentence(50), "The calculation is performed on the  50 km line.");
}

TEST(ResultTexts, InformationLines) {
    struct Row {
        std::initializer_list<int> codes;
        std::size_t lines;
        std::vector<int> shown;  // 0: the one blank of code 25
    };
    // With more flags than lines, the lowest codes win: ten flags in eight lines drop 11 and 12.
    // With fewer, the remaining lines stay empty but still count.
    const Row rows[] = {
        {{1, 5, 27}, 8, {1, 5, 27}},
        {{2, 3, 4, 6, 7, 8, 9, 10, 11, 12}, 8, {2, 3, 4, 6, 7, 8, 9, 10}},
        {{1, 2, 3, 4, 5}, 4, {1, 2, 3, 4}},
        {{25, 26}, 8, {25, 26}},
        {{}, 4, {}},
    };
    for (const Row& row : rows) {
        std::string intstr(459, ' ');
        set_flags(intstr, row.codes);
        auto lines = information_lines(intstr, row.lines);
        ASSERT_EQ(lines.size(), row.lines);
        for (std::size_t k = 0; k < row.lines; ++k) {
            std::string expected;
            if (k < row.shown.size()) {
                // The expected wording comes from the message table itself, so this loop proves
                // selection and order, not the wording.
                Interface_to_ZIVIZ_O6_DLL::Info_Message(row.shown[k], expected);
            }
            EXPECT_EQ(lines[k], expected) << "line " << k + 1;
        }
    }
    // Only a capital T sets a flag: among lowercase letters, index 457 alone counts, which is code
    // 27.
    std::string lower(459, 't');
    lower[457] = 'T';
    EXPECT_EQ(information_lines(lower, 4)[0],
              "Rx antennatype = '999XX99'. Calculations not possible.");
    EXPECT_EQ(information_lines(lower, 4)[1], "");
    // Position 456 is code 25: a line of one blank.
    EXPECT_EQ(information_lines(std::string(455, ' ') + "T   ", 4)[0], " ");
}

}  // namespace
}  // namespace fsf
