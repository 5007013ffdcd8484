#include "item_reader.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "startup_test_support.h"

namespace fsf {

void PrintTo(const Item& item, std::ostream* os) {
    const char* end = item.end == ItemEnd::Comma     ? "comma"
                      : item.end == ItemEnd::LineEnd ? "line end"
                                                     : "end of text";
    *os << testing::PrintToString(item.text) << " (" << end << ")";
}

namespace {

using namespace std::string_literals;

struct ReaderRow {
    std::string text;
    std::vector<Item> items;  // every item up to the end
    bool broken = false;
};

TEST(ItemReader, ReadsItemsByTheFileRules) {
    using enum ItemEnd;
    const std::vector<ReaderRow> rows{
        {"", {}},
        {"D", {{"D", EndOfText}}},
        {"D\r\n", {{"D", LineEnd}}},
        {"D\n", {{"D", LineEnd}}},
        // A lone CR inside the text ends the line; at the very end it is a
        // line end cut short.
        {"D\rE", {{"D", LineEnd}, {"E", EndOfText}}},
        {"D\r", {{"D", EndOfText}}},
        {"a,b\r\nc\nd", {{"a", Comma}, {"b", LineEnd}, {"c", LineEnd}, {"d", EndOfText}}},
        // Blanks before an item are skipped, blanks after an unquoted one too;
        // blanks inside stay.
        {"   a b  ,  c\r\n", {{"a b", Comma}, {"c", LineEnd}}},
        // A tab is no blank.
        {"\ta\t", {{"\ta\t", EndOfText}}},
        // An empty line and a line of blanks are empty items.
        {"\r\n  \r\nx", {{"", LineEnd}, {"", LineEnd}, {"x", EndOfText}}},
        // After a comma another item follows, even at the very end.
        {"a,", {{"a", Comma}, {"", EndOfText}}},
        {",,", {{"", Comma}, {"", Comma}, {"", EndOfText}}},
        // A quoted item may hold commas, blanks and line ends.
        {"\"a, b \",c", {{"a, b ", Comma}, {"c", EndOfText}}},
        {"\"line\r\nnext\"\r\n", {{"line\r\nnext", LineEnd}}},
        {"  \"q\"", {{"q", EndOfText}}},
        {"\"\"", {{"", EndOfText}}},
        // A doubled quote inside is one quote, also at the edges.
        {"\"say \"\"hi\"\"\"\r\n", {{"say \"hi\"", LineEnd}}},
        {"\"\"\"\"", {{"\"", EndOfText}}},
        {"\"a\"\"\"\r\n", {{"a\"", LineEnd}}},
        // What follows the closing quote up to the item's end is dropped.
        {"\"a\"bc,d", {{"a", Comma}, {"d", EndOfText}}},
        // A quote within an unquoted item is an ordinary character.
        {"ab\"c,d", {{"ab\"c", Comma}, {"d", EndOfText}}},
        // The text ends inside a quoted item: no item, the reader is broken.
        {"a,\"open", {{"a", Comma}}, true},
        {"\"", {}, true},
        {"\"a\"\"", {}, true},
        // Every byte value is a character.
        {"\0a\xff,\x7f"s, {{"\0a\xff"s, Comma}, {"\x7f", EndOfText}}},
    };
    for (const ReaderRow& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.text));
        ItemReader reader(row.text);
        std::vector<Item> items;
        while (auto item = reader.next()) {
            items.push_back(*item);
            ASSERT_LE(items.size(), row.text.size() + 1);
        }
        EXPECT_EQ(items, row.items);
        EXPECT_EQ(reader.broken(), row.broken);
        EXPECT_FALSE(reader.next()) << "the end stays the end";
    }
}

TEST(ItemReader, FirstItemsNeedsAllOfThem) {
    ASSERT_TRUE(first_items("a\r\nb\r\nc\r\nd", 3));
    EXPECT_EQ(first_items("a\r\nb\r\nc\r\nd", 3)->back().text, "c");
    EXPECT_FALSE(first_items("a\r\nb\r\n", 3));
    EXPECT_FALSE(first_items("", 1));
    // What comes after the items asked for is not looked at.
    EXPECT_TRUE(first_items("a,b,c,\"never closed", 3));
    EXPECT_FALSE(first_items("a,b,\"never closed", 3));
}

// A text quoted the way Last_input.txt is written comes back unchanged,
// whatever bytes it holds.
TEST(ItemReader, QuotedTextsComeBackWhateverTheyHold) {
    std::uint32_t state = 12345;
    auto random = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const std::string alphabet = "\",\r\n a\0\xff"s;
    for (int round = 0; round < 20000; ++round) {
        std::string original;
        std::size_t length = random() % 40;
        for (std::size_t i = 0; i < length; ++i) {
            original += random() % 2 ? alphabet[random() % alphabet.size()]
                                     : static_cast<char>(random() & 0xff);
        }
        std::string written = "\"";
        for (char ch : original) {
            if (ch == '"') written += '"';
            written += ch;
        }
        written += "\"\r\n";
        SCOPED_TRACE(testing::PrintToString(original));

        ItemReader reader(written);
        auto item = reader.next();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->text, original);
        EXPECT_EQ(item->end, ItemEnd::LineEnd);
        EXPECT_FALSE(reader.next());

        // The same bytes cut anywhere before the closing quote hold no item.
        std::size_t cut = random() % (written.size() - 2);
        ItemReader cut_reader(std::string_view(written).substr(0, cut));
        auto cut_item = cut_reader.next();
        if (cut_item) {
            // Only a cut right after the first of a doubled quote closes the
            // item early; it is then a shorter text.
            EXPECT_LT(cut_item->text.size(), original.size());
            EXPECT_EQ(cut_item->end, ItemEnd::EndOfText);
        }
    }
}

// A reader of a file tells a file read to its end from one whose reading
// stopped before it, which would otherwise look like a shorter file.
TEST(ItemReader, TellsAFileReadToItsEndFromAStoppedReading) {
    test::ProgramDirectory dir;
    dir.write("PATH.DAT", "TOPO=C:\\T,BORDER=C:\\B\r\n");
    {
        FileSource source = FileSource::open(dir / "PATH.DAT");
        ItemReader reader(source);
        std::vector<Item> items;
        while (std::optional<Item> item = reader.next()) items.push_back(*item);
        EXPECT_EQ(items.size(), 2u);
        EXPECT_TRUE(reader.reading()) << reason_of(reader.reading());
    }
    FileSource source = FileSource::open(dir / "PATH.DAT");
    ItemReader reader(source);
    reader.stop_when([] { return true; });
    EXPECT_EQ(reader.next(), std::nullopt);
    ASSERT_FALSE(reader.reading());
    EXPECT_EQ(reason_of(reader.reading()), ItemReader::kReadingStopped);
}

TEST(ReadFileBytes, TellsMissingFromNotAFileFromContent) {
    test::ProgramDirectory dir;
    dir.write("bytes", "a\0b\r\n\xff"s);
    std::filesystem::create_directory(dir / "folder");
#if !defined(_WIN32)
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
#endif

    FileBytes content = read_file_bytes(dir / "bytes");
    ASSERT_TRUE(content) << reason_of(content);
    EXPECT_EQ(*content, "a\0b\r\n\xff"s);

    using Why = platform::NotOpened::Why;
    const auto why = [&](const char* name) {
        FileBytes read = read_file_bytes(dir / name);
        return read ? std::optional<Why>() : read.failure().why;
    };
    EXPECT_EQ(why("none"), Why::missing);
    EXPECT_EQ(why("none/deeper"), Why::missing);
    EXPECT_EQ(why("folder"), Why::not_a_file);
#if !defined(_WIN32)
    // A pipe with no writer would block an ordinary open.
    EXPECT_EQ(why("pipe"), Why::not_a_file);
#endif

    dir.write("empty", "");
    FileBytes empty = read_file_bytes(dir / "empty");
    ASSERT_TRUE(empty) << reason_of(empty);
    EXPECT_EQ(*empty, "");
}

}  // namespace
}  // namespace fsf
