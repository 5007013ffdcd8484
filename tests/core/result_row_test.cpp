#include "result_row.h"

#include <gtest/gtest.h>

#include "text_encoding.h"

namespace fsf {
namespace {

// A file saved from a result form and a batch's rows pass through the same
// last step; the names of files keep their bytes so that a later run (or a
// resume) meets them again, while the library's Latin-1 texts are written in
// the character set of the system's files.
TEST(ResultRow, FinishingKeepsFileNamesAsTheyAreAndConvertsTheLibrarysTexts) {
    const std::string latin1_name = "d\xB5-case.txt";  // no valid UTF-8
    ResultRow row = failed_row(latin1_name, "FS in dB\xB5V/m");
    row[Column::VERSION_NO] = "V\xB5-1";
    const ResultRow finished = finished_row(row, "sub/" + latin1_name);

    const bool utf8 = platform::outside_texts_are_utf8();
    EXPECT_EQ(finished[Column::CASE], latin1_name);
    EXPECT_EQ(finished[Column::RELATIVE_PATH], "sub/" + latin1_name);
    EXPECT_EQ(finished[Column::REASON], utf8 ? "FS in dB\xC2\xB5V/m" : "FS in dB\xB5V/m");
    EXPECT_EQ(finished[Column::VERSION_NO], utf8 ? "V\xC2\xB5-1" : "V\xB5-1");
    EXPECT_EQ(finished[Column::STATUS], kStatusFailed);
    // A text that is UTF-8 already is not converted twice.
    EXPECT_EQ(finished_row(finished, "x")[Column::REASON], finished[Column::REASON]);
}

// Every column that names a result control names one that the form of its
// mode fills: a column naming a control of the other form would stay empty.
TEST(ResultRow, EachColumnsControlIsOneItsFormFills) {
    CalculationResults r;
    r.INTSTR = std::string(459, ' ');
    std::string ERR_LONG;
    const ResultTexts p = output_p_texts(r, ERR_LONG);
    const ResultTexts l = output_l_texts(r, ERR_LONG);
    for (const ColumnDefinition& d : column_definitions()) {
        if (d.p_control) {
            EXPECT_TRUE(text_of(p, *d.p_control)) << d.name;
        }
        if (d.l_control) {
            EXPECT_TRUE(text_of(l, *d.l_control)) << d.name;
        }
    }
}

}  // namespace
}  // namespace fsf
