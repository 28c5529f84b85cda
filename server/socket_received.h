// Whether a peer has sent anything on a TCP socket, counted by the kernel, read or not.
#pragma once

namespace records {

// True once the kernel has taken payload bytes from the peer, whether or not the server has read them yet.
// Unlike the bytes waiting to be read, this cannot drop back to zero while a read is under way.
bool socket_has_received(int fd);

}  // namespace records
