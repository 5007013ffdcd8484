// The item reading of the three text files beside the program (PATH.DAT,
// DRIVE.DAT, Last_input.txt). An item ends at a comma or at the end of its
// line; blanks before it are skipped, and so are blanks after an unquoted
// item. An item that begins with a double quote runs to the next double quote
// and is taken without the quotes, so it may hold commas and line ends; a
// doubled quote inside it stands for one quote, the way Last_input.txt is
// written. CR LF and LF end a line; so does a lone CR within the text.
//
// The reader works on the bytes as they are: any byte value, zero included,
// is an ordinary character. It reads a file piece by piece and keeps of an
// item only what its user asks for, so that neither memory nor time depends
// on more of the file than the items read.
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

// How an item ended. A CR as the very last byte of the text is a line end
// cut short and counts as the end of the text.
enum class ItemEnd { Comma, LineEnd, EndOfText };

struct Item {
    std::string text;
    ItemEnd end = ItemEnd::EndOfText;
    bool operator==(const Item&) const = default;
};

// The whole content of an ordinary file, or why it could not be read: it is
// missing, no file, or may not be read (also part way through), with the
// system's words.
using FileBytes = Outcome<std::string, platform::NotOpened>;

// An ordinary file opened for reading, handed out a piece at a time, or why
// it could not be opened. A file already read whole serves as one too.
class FileSource {
  public:
    static FileSource open(const std::filesystem::path& file);
    // Not explicit: bytes already in memory are a source as they stand.
    FileSource(FileBytes whole);
    FileSource(FileSource&& other) noexcept;
    FileSource& operator=(FileSource&& other) noexcept;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource();

    // Opened, or why not.
    const Outcome<void, platform::NotOpened>& opened() const { return opened_; }

    // The next bytes of the file, valid until the next call; empty at its
    // end. Fails where the file was not opened or cannot be read on.
    Outcome<std::string_view> next_piece();

  private:
    FileSource() = default;

    Outcome<void, platform::NotOpened> opened_;
    std::string whole_;
    bool whole_given_ = false;
    std::vector<char> buffer_;
    platform::OwnedHandle file_;
};

// The whole content of an ordinary file, for files that are wanted whole.
FileBytes read_file_bytes(const std::filesystem::path& file);

// Receives an item's characters in order, as the reader finds them.
class ItemSink {
  public:
    virtual ~ItemSink() = default;
    virtual void take(std::string_view piece) = 0;
    // `count` blanks inside the item: held back by the reader until it knew
    // that they do not end an unquoted item.
    virtual void take_blanks(std::uint64_t count) = 0;
};

// What the reader tells of an item besides its characters.
struct ItemShape {
    ItemEnd end = ItemEnd::EndOfText;
    bool quoted = false;  // its closing quote was read
};

// An item's first characters as a field takes them: at most the field's
// width, a zero byte as a blank (as a zero from the library becomes one).
struct KeptItem {
    std::string text;
    ItemShape shape;
    bool longer = false;  // the item holds more than was kept
};

class ItemReader {
  public:
    explicit ItemReader(std::string_view text) : window_(text) {}
    // Reads from `source`, which must outlive the reader.
    explicit ItemReader(FileSource& source) : source_(&source) {}

    // The next item, whole. Empty at the end of the text, and when a quoted
    // item has no closing quote: the text ended inside it, so it is no item,
    // and broken() tells this apart from the plain end.
    std::optional<Item> next();
    // The next item with at most `width` of its characters kept.
    std::optional<KeptItem> next_kept(std::size_t width);
    // The next item, its characters handed to `sink`.
    std::optional<ItemShape> next_into(ItemSink& sink);

    bool broken() const { return broken_; }
    // Fails when the file could not be read on; the items then end there.
    const Outcome<>& reading() const { return reading_; }

    // Asked before each further piece of the file is read: once it says
    // yes, the reading ends there, reading() failing with kReadingStopped.
    // A program that is being stopped need not wait for the end of a huge
    // file.
    void stop_when(std::function<bool()> stopping) { stopping_ = std::move(stopping); }
    static constexpr std::string_view kReadingStopped = "the reading was stopped";

  private:
    // True when a byte stands at pos_, reading the next piece if need be.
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
    // Where the next comma, CR and LF stand in the window, as far as known.
    static constexpr std::size_t kNotSearched = std::string_view::npos - 1;
    std::array<std::size_t, 3> next_ends_{kNotSearched, kNotSearched, kNotSearched};
    // After a comma another item follows, even an empty one at the very end.
    bool item_follows_ = false;
    bool broken_ = false;
    Outcome<> reading_;
    std::function<bool()> stopping_;
};

// The first `count` items of the text; empty when the text ends before them.
std::optional<std::vector<Item>> first_items(std::string_view text, std::size_t count);

}  // namespace fsf
