#include "help_text.h"

#include <algorithm>
#include <vector>

namespace fsf::batch {

namespace {

// The number of columns a terminal uses for the text: UTF-8 continuation
// bytes take no column.
std::size_t columns(std::string_view text) {
    std::size_t n = 0;
    for (char ch : text) {
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t begin = text.find_first_not_of(" \n", at);
        if (begin == std::string_view::npos) break;
        std::size_t end = text.find_first_of(" \n", begin);
        if (end == std::string_view::npos) end = text.size();
        out.push_back(text.substr(begin, end - begin));
        at = end;
    }
    return out;
}

}  // namespace

std::string hanging(std::string_view lead, std::string_view text, unsigned width, unsigned column) {
    std::string out(lead);
    std::size_t used = columns(lead);
    const std::string indent(column, ' ');
    // Leave at least two spaces between an option's names and its
    // explanation; a lead that ends in a space ("Usage: ") may reach the
    // column itself.
    const std::size_t gap = lead.empty() || lead.back() == ' ' ? 0 : 2;
    if (!lead.empty() && used + gap > column) {
        out += "\n";
        used = 0;
    }
    bool line_empty = true;
    for (std::string_view word : words(text)) {
        const std::size_t length = columns(word);
        if (!line_empty && used + 1 + length > width) {
            out += "\n";
            used = 0;
            line_empty = true;
        }
        if (line_empty) {
            if (used < column) out.append(column - used, ' ');
            used = std::max<std::size_t>(used, column);
        } else {
            out += ' ';
            ++used;
        }
        out += word;
        used += length;
        line_empty = false;
    }
    out += "\n";
    return out;
}

}  // namespace fsf::batch
