// Sending and receiving whole messages over a POSIX SOCK_SEQPACKET socket,
// which is how the batch's processes talk to each other: the channel between
// a parent and its child, and the link between a case server and its copies.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace fsf::platform::posix {

// Appends one message from `fd`, exactly as the other side sent it. Returns
// its length, 0 at the end, or -1 with errno set (EAGAIN if `block` is false
// and nothing has arrived).
inline ssize_t receive_message(int fd, std::string& into, bool block = true) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, block ? 0 : MSG_DONTWAIT);
        // When a side ends with messages still unread, the channel reports a
        // reset first and only then delivers what was sent before it, so
        // keep reading.
        if (n < 0 && (errno == EINTR || errno == ECONNRESET)) continue;
        if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
        return n;
    }
}

// Returns false, with errno set, once the other side has gone; never raises
// SIGPIPE.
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
