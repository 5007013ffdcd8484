#include "item_reader.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <cstdio>

#include "platform_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fsf {

namespace {

bool is_line_end(char ch) { return ch == '\r' || ch == '\n'; }

}  // namespace

void ItemReader::skip_blanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
}

ItemEnd ItemReader::take_end() {
    if (pos_ >= text_.size()) return ItemEnd::EndOfText;
    char ch = text_[pos_++];
    if (ch == ',') return ItemEnd::Comma;
    if (ch == '\r') {
        if (pos_ >= text_.size()) return ItemEnd::EndOfText;
        if (text_[pos_] == '\n') ++pos_;
    }
    return ItemEnd::LineEnd;
}

std::optional<Item> ItemReader::next() {
    if (broken_) return std::nullopt;
    skip_blanks();
    if (pos_ >= text_.size() && !item_follows_) return std::nullopt;

    Item item;
    if (pos_ < text_.size() && text_[pos_] == '"') {
        ++pos_;
        bool closed = false;
        while (pos_ < text_.size()) {
            char ch = text_[pos_++];
            if (ch != '"') {
                item.text += ch;
            } else if (pos_ < text_.size() && text_[pos_] == '"') {
                item.text += '"';
                ++pos_;
            } else {
                closed = true;
                break;
            }
        }
        if (!closed) {
            broken_ = true;
            return std::nullopt;
        }
        // Whatever stands between the closing quote and the item's end is
        // not part of it.
        while (pos_ < text_.size() && text_[pos_] != ',' && !is_line_end(text_[pos_])) ++pos_;
    } else {
        std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ',' && !is_line_end(text_[pos_])) ++pos_;
        std::size_t end = pos_;
        while (end > start && text_[end - 1] == ' ') --end;
        item.text.assign(text_.substr(start, end - start));
    }
    item.end = take_end();
    item_follows_ = item.end == ItemEnd::Comma;
    return item;
}

std::optional<std::vector<Item>> first_items(std::string_view text, std::size_t count) {
    ItemReader reader(text);
    std::vector<Item> items;
    while (items.size() < count) {
        std::optional<Item> item = reader.next();
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
    }
    return items;
}

FileBytes read_file_bytes(const std::filesystem::path& file) {
    FileBytes result;
    auto fail = [&](int error) {
        using enum FileBytes::Problem;
        result.problem = error == ENOENT || error == ENOTDIR ? Missing
                         : error == EISDIR                   ? NotAFile
                                                             : Unreadable;
        result.reason = std::strerror(error);
        return result;
    };
#if defined(_WIN32)
    // Opened by its UTF-16 name; the bytes are the program's 8-bit texts,
    // Windows-1252 here (platform_text.h), taken as they are.
    int open_error = 0;
    std::FILE* f = open_by_wide_name(file, L"rb", open_error);
    if (!f) return fail(open_error);
    std::string bytes;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    bool failed = std::ferror(f) != 0;
    int error = errno;
    std::fclose(f);
    if (failed) return fail(error);
    result.bytes = std::move(bytes);
    return result;
#else
    // Not blocking on open, so that a pipe of that name cannot hold the
    // program; only an ordinary file is read.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int error = errno;
        ::close(fd);
        return fail(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        result.problem = FileBytes::Problem::NotAFile;
        return result;
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            int error = errno;
            ::close(fd);
            return fail(error);
        }
    }
    ::close(fd);
    result.bytes = std::move(bytes);
    return result;
#endif
}

}  // namespace fsf
