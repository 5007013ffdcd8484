// Reads the items of the three text files beside the program (PATH.DAT,
// DRIVE.DAT, Last_input.txt). An item ends at a comma or at the end of its
// line. Spaces before an item are skipped, and so are spaces after an
// unquoted one. An item that starts with a double quote runs to the next
// double quote and is returned without the quotes, so it may contain commas
// and line breaks; a doubled quote inside it stands for one quote, which is
// how Last_input.txt is written. CR LF and LF end a line, and so does a lone
// CR inside the text.
//
// Bytes are taken as they are: any value, zero included, is an ordinary
// character. The file is read piece by piece and only the part of an item
// the caller asks for is kept, so memory and time depend only on the items
// actually read, not on the size of the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outcome.h"
#include "owned_handle.h"
#include "regular_file.h"

namespace fsf {

// How an item ended. A CR as the very last byte of the text is a truncated
// line end and counts as the end of the text.
enum class ItemEnd { Comma, LineEnd, EndOfText };

struct Item {
    std::string text;
    ItemEnd end = ItemEnd::EndOfText;
    bool operator==(const Item&) const = default;
};

// The whole content of a regular file, or why it could not be read: it is
// missing, is not a regular file, or cannot be read (possibly part way
// through), with the system's error text.
using FileBytes = Outcome<std::string, platform::NotOpened>;

// A regular file opened for reading and handed out a piece at a time, or the
// reason it could not be opened. A file already read into memory can serve as
// a source too.
class FileSource {
  public:
    static FileSource open(const std::filesystem::path& file);
    // Deliberately not explicit, so bytes already in memory can be passed
    // wherever a source is expected.
    FileSource(FileBytes whole);
    FileSource(FileSource&& other) noexcept;
    FileSource& operator=(FileSource&& other) noexcept;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource();

    // Succeeds if the file was opened; otherwise says why not.
    const Outcome<void, platform::NotOpened>& opened() const { return opened_; }

    // The next bytes of the file, valid until the next call; empty at the
    // end. Fails if the file was not opened or reading it fails.
    Outcome<std::string_view> next_piece();

  private:
    FileSource() = default;

    Outcome<void, platform::NotOpened> opened_;
    std::string whole_;
    bool whole_given_ = false;
    std::vector<char> buffer_;
    platform::OwnedHandle file_;
};

// Reads a regular file completely, for callers that need all of it.
FileBytes read_file_bytes(const std::filesystem::path& file);

// Receives an item's characters in order, as the reader finds them.
class ItemSink {
  public:
    virtual ~ItemSink() = default;
    virtual void take(std::string_view piece) = 0;
    // `count` spaces inside the item. The reader holds them back until it
    // knows they are not trailing spaces of an unquoted item.
    virtual void take_blanks(std::uint64_t count) = 0;
};

// What the reader reports about an item besides its characters.
struct ItemShape {
    ItemEnd end = ItemEnd::EndOfText;
    bool quoted = false;  // true if the item's closing quote was read
};

// An item's first characters as a field stores them: at most the field's
// width, with a zero byte turned into a space (just as a zero byte from the
// library is).
struct KeptItem {
    std::string text;
    ItemShape shape;
    bool longer = false;  // the item had more characters than were kept
};

class ItemReader {
  public:
    explicit ItemReader(std::string_view text) : window_(text) {}
    // Reads from `source`, which must outlive the reader.
    explicit ItemReader(FileSource& source) : source_(&source) {}

    // The next item, in full. Empty at the end of the text, and also when a
    // quoted item has no closing quote: the text ended inside it, so it does
    // not count as an item; broken() tells this case apart from a plain end.
    std::optional<Item> next();
    // The next item with at most `width` of its characters kept.
    std::optional<KeptItem> next_kept(std::size_t width);
    // The next item, with its characters passed to `sink`.
    std::optional<ItemShape> next_into(ItemSink& sink);

    bool broken() const { return broken_; }
    // Fails if reading the file failed part way; the items end at that point.
    const Outcome<>& reading() const { return reading_; }

    // Called before each further piece of the file is read. Once it returns
    // true, reading ends there and reading() fails with kReadingStopped, so a
    // program that is being stopped does not have to wait for a huge file.
    void stop_when(std::function<bool()> stopping) { stopping_ = std::move(stopping); }
    static constexpr std::string_view kReadingStopped = "the reading was stopped";

  private:
    // True if there is a byte at pos_, reading the next piece if needed.
    bool fill();
    void skip_blanks();
    // Moves pos_ to the next comma or line end, or to the end of the text.
    void skip_to_item_end();
    // The position of the next comma or line end in the window, or npos.
    std::size_t next_item_end();
    // Consumes the comma or line end at pos_, if any, and says which it was.
    ItemEnd take_end();

    FileSource* source_ = nullptr;
    std::string_view window_;
    std::size_t pos_ = 0;
    bool source_done_ = false;
    // Positions of the next comma, CR and LF in the window, as far as known.
    static constexpr std::size_t kNotSearched = std::string_view::npos - 1;
    std::array<std::size_t, 3> next_ends_{kNotSearched, kNotSearched, kNotSearched};
    // A comma is always followed by another item, even an empty one at the
    // very end.
    bool item_follows_ = false;
    bool broken_ = false;
    Outcome<> reading_;
    std::function<bool()> stopping_;
};

// The first `count` items of the text; empty if the text has fewer.
std::optional<std::vector<Item>> first_items(std::string_view text, std::size_t count);

}  // namespace fsf
