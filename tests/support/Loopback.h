// Sockets on free loopback ports for the tiny servers of the tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A TCP socket bound to a free port of 127.0.0.1 and listening with this backlog; -1 on failure.
inline int listenOnLoopback(int backlog, int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// A loopback port that was free a moment ago and that nothing listens on now.
inline int closedLoopbackPort() {
    int port = 0;
    const int fd = listenOnLoopback(1, port);
    if (fd >= 0) close(fd);
    return port;
}
