// The item reading of the three text files beside the program (PATH.DAT,
// DRIVE.DAT, Last_input.txt). An item ends at a comma or at the end of its
// line; blanks before it are skipped, and so are blanks after an unquoted
// item. An item that begins with a double quote runs to the next double quote
// and is taken without the quotes, so it may hold commas and line ends; a
// doubled quote inside it stands for one quote, the way Last_input.txt is
// written. CR LF and LF end a line; so does a lone CR within the text.
//
// The reader works on the bytes as they are: any byte value, zero included,
// is an ordinary character.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fsf {

// How an item ended. A CR as the very last byte of the text is a line end
// cut short and counts as the end of the text.
enum class ItemEnd { Comma, LineEnd, EndOfText };

struct Item {
    std::string text;
    ItemEnd end = ItemEnd::EndOfText;
    bool operator==(const Item&) const = default;
};

class ItemReader {
  public:
    explicit ItemReader(std::string_view text) : text_(text) {}

    // The next item. Empty at the end of the text, and when a quoted item
    // has no closing quote: the text ended inside it, so it is no item, and
    // broken() tells this apart from the plain end.
    std::optional<Item> next();
    bool broken() const { return broken_; }

  private:
    void skip_blanks();
    // Consumes the comma or line end at pos_, if any, and says which it was.
    ItemEnd take_end();

    std::string_view text_;
    std::size_t pos_ = 0;
    // After a comma another item follows, even an empty one at the very end.
    bool item_follows_ = false;
    bool broken_ = false;
};

// The first `count` items of the text; empty when the text ends before them.
std::optional<std::vector<Item>> first_items(std::string_view text, std::size_t count);

// The whole content of an ordinary file, or why it could not be read.
struct FileBytes {
    enum class Problem { None, Missing, NotAFile, Unreadable };
    std::string bytes;
    Problem problem = Problem::None;
    std::string reason;  // the system's words for an unreadable file
    bool ok() const { return problem == Problem::None; }
};
FileBytes read_file_bytes(const std::filesystem::path& file);

}  // namespace fsf
