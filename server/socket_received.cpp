// Whether a peer has sent anything on a TCP socket: the kernel's own count of the bytes received.
// Kept apart from the HTTP layer because <linux/tcp.h> clashes with the <netinet/tcp.h> that Asio includes.
#include "socket_received.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

namespace records {

bool socket_has_received(int fd) {
    tcp_info info{};
    socklen_t len = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 &&
        len >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return info.tcpi_bytes_received > 0;
    // A kernel without the count: the bytes still waiting are the next best sign.
    int waiting = 0;
    return ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

}  // namespace records
