/*
 * Splits text into items without holding more of a file than one piece and the characters a caller
 * keeps. A FileSource hands out pieces, ItemReader moves a position through a window onto the
 * current piece, and an ItemSink receives the characters found there. Every form of reading an
 * item goes through next_into, and the sink decides how much is kept. The window only views the
 * source's bytes, so a piece must be used up before the next is requested.
 */
#include "item_reader.h"

#include <array>
#include <cstring>
#include <utility>

#include "platform_text.h"
#include "regular_file.h"

namespace fsf {

namespace {

// Large enough that a big file needs few reads, small enough not to matter
// next to the program's own memory use.
constexpr std::size_t kPieceSize = 128 * 1024;

// Keeps the whole item.
class WholeText : public ItemSink {
  public:
    void take(std::string_view piece) override { text.append(piece); }
    void take_blanks(std::uint64_t count) override { text.append(count, ' '); }
    std::string text;
};

// Keeps the first `width` characters.
class FirstCharacters : public ItemSink {
  public:
    explicit FirstCharacters(std::size_t width) : width_(width) {}
    void take(std::string_view piece) override {
        // The text never grows beyond width_, so this cannot wrap below zero. With width 5, "abc"
        // then "defg" leaves room for 2, keeps "abcde" and sets longer.
        const std::size_t room = width_ - text.size();
        if (piece.size() > room) longer = true;
        text.append(piece.substr(0, room));
    }
    void take_blanks(std::uint64_t count) override {
        const std::size_t room = width_ - text.size();
        // The count is compared before it is narrowed, since a run of spaces may exceed what
        // size_t holds on a 32-bit build.
        if (count > room) longer = true;
        text.append(count > room ? room : static_cast<std::size_t>(count), ' ');
    }
    std::string text;
    bool longer = false;

  private:
    std::size_t width_;
};

}  // namespace

// --- FileSource ------------------------------------------------------------

FileSource::FileSource(FileBytes whole) {
    if (whole) {
        whole_ = *std::move(whole);
    } else {
        opened_ = whole.failure();
    }
}

FileSource::FileSource(FileSource&& other) noexcept = default;
FileSource& FileSource::operator=(FileSource&& other) noexcept = default;
FileSource::~FileSource() = default;

FileSource FileSource::open(const std::filesystem::path& file) {
    FileSource source;
    // The bytes are already the program's 8-bit text and are taken as they
    // are. Only a regular file is read, so a FIFO with that name cannot make
    // the program hang.
    auto opened = platform::open_for_reading(file);
    if (!opened) {
        source.opened_ = opened.failure();
        return source;
    }
    source.file_ = *std::move(opened);
    source.whole_given_ = true;  // no bytes in memory: the pieces come from the file
    source.buffer_.resize(kPieceSize);
    return source;
}

Outcome<std::string_view> FileSource::next_piece() {
    if (!opened_) return Failure{reason_of(opened_)};
    // Bytes in memory go out once, as a single piece. The next call finds no file handle and
    // returns the empty piece that marks the end.
    if (!whole_given_) {
        whole_given_ = true;
        return std::string_view(whole_);
    }
    if (!file_) return std::string_view();
    auto n = platform::read_some(file_, buffer_.data(), buffer_.size());
    if (!n) return n.failure();
    return std::string_view(buffer_.data(), *n);
}

FileBytes read_file_bytes(const std::filesystem::path& file) {
    FileSource source = FileSource::open(file);
    if (!source.opened()) return source.opened().failure();
    std::string bytes;
    for (;;) {
        Outcome<std::string_view> piece = source.next_piece();
        // A failure part way discards the bytes gathered so far, so a caller never takes a partial
        // file for a whole one.
        if (!piece)
            return platform::NotOpened{platform::NotOpened::Why::unreadable, reason_of(piece)};
        if (piece->empty()) return bytes;
        bytes.append(*piece);
    }
}

// --- ItemReader ------------------------------------------------------------

bool ItemReader::fill() {
    while (pos_ >= window_.size()) {
        // A reader over plain text has no source, so the end of its window is the end of the text.
        if (!source_ || source_done_) return false;
        if (stopping_ && stopping_()) {
            reading_ = Failure{std::string(kReadingStopped)};
            source_done_ = true;
            return false;
        }
        Outcome<std::string_view> piece = source_->next_piece();
        if (!piece) {
            reading_ = piece.failure();
            source_done_ = true;
            return false;
        }
        if (piece->empty()) {
            source_done_ = true;
            return false;
        }
        window_ = *piece;
        pos_ = 0;
        // The remembered positions are offsets into the previous window and mean nothing in this
        // one.
        next_ends_.fill(kNotSearched);
    }
    return true;
}

std::size_t ItemReader::next_item_end() {
    // Each of the three characters is searched for from where it was last
    // found, so no byte of the window is searched twice for the same one.
    constexpr std::array<char, 3> kEnds{',', '\r', '\n'};
    std::size_t nearest = std::string_view::npos;
    for (std::size_t i = 0; i < kEnds.size(); ++i) {
        std::size_t& found = next_ends_[i];
        // A position is searched again only once pos_ has passed it; npos stays valid for the rest
        // of the window. In "a,b\n" the first search finds the comma at 1 and LF at 3. From
        // position 2 only the comma is searched for again, and the LF at 3 is then nearest.
        if (found == kNotSearched || (found != std::string_view::npos && found < pos_)) {
            const void* hit = std::memchr(window_.data() + pos_, kEnds[i], window_.size() - pos_);
            found = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - window_.data())
                        : std::string_view::npos;
        }
        if (found < nearest) nearest = found;
    }
    return nearest;
}

void ItemReader::skip_blanks() {
    while (fill()) {
        // Only spaces are skipped, so a comma or line end stops the search and a blank line yields
        // an empty item.
        const std::size_t found = window_.find_first_not_of(' ', pos_);
        if (found != std::string_view::npos) {
            pos_ = found;
            return;
        }
        pos_ = window_.size();
    }
}

void ItemReader::skip_to_item_end() {
    while (fill()) {
        const std::size_t found = next_item_end();
        if (found != std::string_view::npos) {
            pos_ = found;
            return;
        }
        pos_ = window_.size();
    }
}

ItemEnd ItemReader::take_end() {
    if (!fill()) return ItemEnd::EndOfText;
    const char ch = window_[pos_++];
    if (ch == ',') return ItemEnd::Comma;
    if (ch == '\r') {
        // The LF may be the first byte of the next piece, so a CR LF split between two pieces
        // still counts as one line end.
        if (!fill()) return ItemEnd::EndOfText;
        if (window_[pos_] == '\n') ++pos_;
    }
    return ItemEnd::LineEnd;
}

// The sink may already have received characters when this returns nothing, because a quoted item
// can turn out to be unclosed. A read failure can also end an unquoted item early, or leave an
// empty one after a comma, so callers that read a file need to check reading() too.
std::optional<ItemShape> ItemReader::next_into(ItemSink& sink) {
    if (broken_) return std::nullopt;
    skip_blanks();
    const bool more = fill();
    // The text "a," gives "a", then an empty item, then nothing, while "a\n" gives only "a".
    if (!more && !item_follows_) return std::nullopt;

    ItemShape shape;
    if (more && window_[pos_] == '"') {
        ++pos_;
        bool closed = false;
        while (!closed && fill()) {
            const std::size_t quote = window_.find('"', pos_);
            const std::size_t stop = quote == std::string_view::npos ? window_.size() : quote;
            if (stop > pos_) sink.take(window_.substr(pos_, stop - pos_));
            pos_ = stop;
            if (quote == std::string_view::npos) continue;
            ++pos_;
            // This may load the next piece, which is how a doubled quote split between two pieces
            // is recognised. For "x""y" the sink receives x, one quote and y.
            if (fill() && window_[pos_] == '"') {
                sink.take("\"");
                ++pos_;
            } else {
                closed = true;
            }
        }
        if (!closed) {
            // This stays set, so later calls return nothing instead of starting in the middle of
            // the unclosed item. A read failure inside the quotes ends here as well.
            broken_ = true;
            return std::nullopt;
        }
        shape.quoted = true;
        // Anything between the closing quote and the item's end is not part
        // of the item.
        skip_to_item_end();
    } else {
        // Spaces are passed on only once something else follows them, so
        // trailing spaces of an unquoted item are never kept.
        std::uint64_t held_blanks = 0;
        while (fill()) {
            const std::size_t found = next_item_end();
            const std::size_t stop = found == std::string_view::npos ? window_.size() : found;
            const std::string_view piece = window_.substr(pos_, stop - pos_);
            const std::size_t last = piece.find_last_not_of(' ');
            if (last == std::string_view::npos) {
                held_blanks += piece.size();
            } else {
                if (held_blanks > 0) sink.take_blanks(held_blanks);
                sink.take(piece.substr(0, last + 1));
                // Spaces are held as a count, so a long run costs no memory. If one piece ends in
                // "a  " and the next starts with "b  ,", the sink gets "a", two blanks and "b",
                // and the last two spaces are dropped.
                held_blanks = piece.size() - last - 1;
            }
            pos_ = stop;
            if (found != std::string_view::npos) break;
        }
    }
    shape.end = take_end();
    // Only a comma promises another item; a line end at the very end of the text does not.
    item_follows_ = shape.end == ItemEnd::Comma;
    return shape;
}

std::optional<Item> ItemReader::next() {
    WholeText whole;
    std::optional<ItemShape> shape = next_into(whole);
    if (!shape) return std::nullopt;
    return Item{std::move(whole.text), shape->end};
}

std::optional<KeptItem> ItemReader::next_kept(std::size_t width) {
    FirstCharacters first(width);
    // The sink drops what exceeds the width, but the reader still runs to the item's end, so the
    // next call starts at the following item.
    std::optional<ItemShape> shape = next_into(first);
    if (!shape) return std::nullopt;
    KeptItem item{std::move(first.text), *shape, first.longer};
    blanks_for_zero_bytes(item.text);
    return item;
}

std::optional<std::vector<Item>> first_items(std::string_view text, std::size_t count) {
    ItemReader reader(text);
    std::vector<Item> items;
    while (items.size() < count) {
        std::optional<Item> item = reader.next();
        // Too few items, or an unclosed quote among them, gives nothing rather than a shorter
        // list.
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
    }
    return items;
}

}  // namespace fsf
