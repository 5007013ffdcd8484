// Messages over a POSIX socket of whole messages (SOCK_SEQPACKET), as the
// batch's processes speak them to each other: the channel between a parent
// and its child, and the link between a case server and its copies.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace fsf::platform::posix {

// Appends what one read of `fd` gives, which is one message as the other
// side sent it; returns its length, 0 at the end, -1 with errno set (EAGAIN
// where `block` is false and nothing has come).
inline ssize_t receive_message(int fd, std::string& into, bool block = true) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, block ? 0 : MSG_DONTWAIT);
        // A side that ends with messages unread resets the channel: the
        // reset comes first, what it sent before follows.
        if (n < 0 && (errno == EINTR || errno == ECONNRESET)) continue;
        if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
        return n;
    }
}

// False once the other side has gone (never SIGPIPE), errno then set.
inline bool send_message(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == ECONNRESET)) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace fsf::platform::posix
