// Comma-separated values as the results files hold them.
#include "csv.h"

#include <gtest/gtest.h>

namespace fsf {
namespace {

// The awkward values are line breaks inside a field, blanks at either edge, a lone quote and a
// lone comma.
TEST(Csv, FieldsSurviveWritingAndReading) {
    const std::vector<std::string> fields = {
        "plain",      "",         "a,b",        "say \"hi\"", " leading", "trailing ",
        "two\nlines", "cr\r\nlf", "\xB5 micro", "\"",         ",",
    };
    // The two lines are joined with nothing between them, so csv_line must end its own record, or
    // the last field would run into "x".
    const std::string text = csv_line(fields) + csv_line({"x", "y"});
    auto records = parse_csv(text);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0], fields);
    EXPECT_EQ((*records)[1], (std::vector<std::string>{"x", "y"}));
}

TEST(Csv, QuotesOnlyWhereNeeded) {
    // An inner blank needs no quotes, but a field that is only a blank does.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"52.46", "52.46"},
        {"010E0000 50N0000", "010E0000 50N0000"},
        {" ", "\" \""},
        {"Error in terraindata (the height, of a point)",
         "\"Error in terraindata (the height, of a point)\""},
        {"a\"b", "\"a\"\"b\""},
    };
    for (const auto& [text, field] : table) EXPECT_EQ(csv_field(text), field) << text;
}

TEST(Csv, ReadsLineEndsOfEitherKindAndRejectsAnOpenQuote) {
    // The comma after 3 still yields an empty second field.
    auto crlf = parse_csv("a,b\r\n1,\"2\"\r\n3,\r\n");
    ASSERT_TRUE(crlf);
    EXPECT_EQ(*crlf, (std::vector<std::vector<std::string>>{{"a", "b"}, {"1", "2"}, {"3", ""}}));
    auto last_without_end = parse_csv("a,b\n1,2");
    ASSERT_TRUE(last_without_end);
    EXPECT_EQ(last_without_end->back(), (std::vector<std::string>{"1", "2"}));
    // The open quote swallows the line end and the rest of the text.
    EXPECT_FALSE(parse_csv("a,\"b\n1,2\n"));
}

}  // namespace
}  // namespace fsf
