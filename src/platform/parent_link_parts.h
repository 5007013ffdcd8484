// The text by which ChildProcess names the answer channel and the parent,
// read back on the worker's side, for posix/ and win32/parent_link.cpp: the
// same "<channel>,<parent>" on every system, only what the channel's number
// is differs (a descriptor, a handle's value).
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "subprocess.h"

namespace fsf::platform::linking {

template <typename Channel>
struct LinkText {
    Channel channel{};
    ProcessId parent = 0;
};

// The channel and the parent, or the reason when the text is not the two
// numbers with a comma between them and a parent that is a process.
template <typename Channel>
std::variant<LinkText<Channel>, std::string> read_link_text(std::string_view text) {
    const std::size_t comma = text.find(',');
    LinkText<Channel> link;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (comma == std::string_view::npos ||
        std::from_chars(first, first + comma, link.channel).ptr != first + comma ||
        std::from_chars(first + comma + 1, last, link.parent).ptr != last || link.parent == 0) {
        return "no channel and parent: " + std::string(text);
    }
    return link;
}

}  // namespace fsf::platform::linking
