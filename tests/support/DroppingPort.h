#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <vector>

namespace brantel::test {

// How long a connect to a DroppingPort may take before it counts as waiting for the kernel: the
// kernel gives up on unanswered SYNs only after about two minutes (tcp_syn_retries 6), so a connect
// bounded by a stall limit of a second or less ends far inside this.
constexpr std::chrono::seconds droppedConnectHangBound{30};

// A socket listening on a free loopback port with the given backlog, its port in port; -1 when
// none could be made. Nothing accepts: connections wait in its queue.
inline int loopbackListener(int backlog, int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A loopback port whose connection attempts go unanswered, as a host that drops packets: a
// listener that never accepts, its accept queue filled, so that the kernel drops further SYNs.
class DroppingPort {
public:
    DroppingPort() = default;
    DroppingPort(const DroppingPort&) = delete;
    DroppingPort& operator=(const DroppingPort&) = delete;
    ~DroppingPort()
    {
        for (int fd : fillers)
            ::close(fd);
        if (listener >= 0)
            ::close(listener);
    }

    // False when the queue could not be filled.
    bool start()
    {
        listener = loopbackListener(0, boundPort);
        if (listener < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(boundPort));
        // Connections until one is left waiting: the queue is full from then on.
        for (int attempt = 0; attempt < 16; ++attempt) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            fillers.push_back(fd);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                continue;
            pollfd wait{fd, POLLOUT, 0};
            if (::poll(&wait, 1, 300) == 0)
                return true;
        }
        return false;
    }
    int port() const { return boundPort; }

private:
    int listener = -1;
    int boundPort = 0;
    std::vector<int> fillers;
};

} // namespace brantel::test
