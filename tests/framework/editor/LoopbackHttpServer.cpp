/*
 * Answers HTTP requests on the loopback address with replies scripted by path. One thread accepts
 * connections and handles them one after another: it reads the header, records the request line,
 * then sends the reply or keeps the connection open unanswered. Replies, recorded lines and held
 * connections are shared with the test's thread under one mutex. A pipe wakes the server thread
 * out of its waits when the object is destroyed.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <stdexcept>

namespace kestrune::test
{
namespace
{
// Returns a socket that is bound but not yet listening, which the server and ClosedPort both build
// on. The caller has to close it.
int boundLoopbackSocket (int& port)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        throw std::runtime_error ("socket failed");

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname() then reads back.
    addr.sin_port = 0;
    socklen_t length = sizeof (addr);

    if (::bind (fd, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)) != 0 ||
        ::getsockname (fd, reinterpret_cast<sockaddr*> (&addr), &length) != 0)
    {
        ::close (fd);
        throw std::runtime_error ("bind failed");
    }

    port = ntohs (addr.sin_port);
    return fd;
}

const char* reason (int status)
{
    switch (status)
    {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        default:
            return "Status";
    }
}

// One send may take only part of the data, so it goes on from where the last one stopped.
// MSG_NOSIGNAL turns a closed connection into an error instead of a signal that would end the test
// process.
void sendAll (int fd, const std::string& data)
{
    size_t sent = 0;

    while (sent < data.size())
    {
        const auto n = ::send (fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);

        if (n <= 0)
            return;

        sent += (size_t) n;
    }
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    listener = boundLoopbackSocket (boundPort);
    int pipeEnds[2];

    if (::listen (listener, 16) != 0 || ::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error ("listen failed");

    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];
    // Started last, since serve() uses the listener and the pipe at once.
    thread = std::thread ([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    const char stop = 'x';
    // The byte is never read, so the pipe stays readable and ends the wait in handle() as well as
    // the one in serve().
    [[maybe_unused]] const auto written = ::write (wakeWrite, &stop, 1);
    thread.join();

    // Needs no lock: the thread that adds to the list has been joined.
    for (const int fd : stalled)
        ::close (fd);

    ::close (listener);
    ::close (wakeRead);
    ::close (wakeWrite);
}

std::string LoopbackHttpServer::address (const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string (boundPort) + path;
}

void LoopbackHttpServer::set (const std::string& path, Reply reply)
{
    const std::lock_guard<std::mutex> guard (lock);
    replies[path] = std::move (reply);
}

std::vector<std::string> LoopbackHttpServer::requestLines() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return lines;
}

bool LoopbackHttpServer::waitForStalledRequests (int count, int limitMs)
{
    // Held connections stay in the list until destruction, so count is a total, and a request held
    // before this call is counted too.
    std::unique_lock<std::mutex> guard (lock);
    return stalledChanged.wait_for (guard, std::chrono::milliseconds (limitMs),
                                    [&] { return (int) stalled.size() >= count; });
}

void LoopbackHttpServer::serve()
{
    for (;;)
    {
        pollfd fds[2] = { { listener, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };

        if (::poll (fds, 2, -1) < 0)
            continue;

        // Checked before the listener, so no further connection is accepted once stopping.
        if (fds[1].revents != 0)
            return;

        if ((fds[0].revents & POLLIN) != 0)
        {
            const int connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

            if (connection >= 0)
                handle (connection);
        }
    }
}

// Takes over the connection: it is closed here or passed to stalled.
void LoopbackHttpServer::handle (int connection)
{
    std::string request;

    // Reads the header; a request that stops arriving or is no HTTP is closed unanswered.
    while (request.find ("\r\n\r\n") == std::string::npos)
    {
        pollfd fds[2] = { { connection, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };

        // The ten seconds apply to each wait, not to the whole request.
        if (::poll (fds, 2, 10000) <= 0 || fds[1].revents != 0)
            break;

        char buffer[1024];
        const auto n = ::recv (connection, buffer, sizeof (buffer), 0);

        if (n <= 0)
            break;

        request.append (buffer, (size_t) n);

        if (!std::isupper ((unsigned char) request[0]) || request.size() > 16384)
            break;
    }

    if (request.find ("\r\n\r\n") == std::string::npos)
    {
        ::close (connection);
        return;
    }

    const auto line = request.substr (0, request.find ("\r\n"));
    // For "GET /api/version.php?p=1 HTTP/1.1" the spaces are at 3 and 24, giving 20 characters
    // from position 4; the path is the 16 before the "?".
    const auto target = line.substr (line.find (' ') + 1, line.rfind (' ') - line.find (' ') - 1);
    const auto path = target.substr (0, target.find ('?'));

    std::unique_lock<std::mutex> guard (lock);
    // Recorded before the answer goes out, so a client that has its reply finds its request
    // listed.
    lines.push_back (line);
    const auto found = replies.find (path);
    const Reply reply = found != replies.end() ? found->second : Reply{ 404, "not found", {}, false };

    if (reply.stall)
    {
        stalled.push_back (connection);
        stalledChanged.notify_all();
        return;
    }

    // Reply is a copy, so sending needs no lock and a slow client holds up no other caller.
    guard.unlock();

    std::string head = "HTTP/1.1 " + std::to_string (reply.status) + " " + reason (reply.status) + "\r\n" +
                       "Content-Length: " + std::to_string (reply.body.size()) + "\r\n" + "Connection: close\r\n";

    if (!reply.location.empty())
        head += "Location: " + reply.location + "\r\n";

    sendAll (connection, head + "\r\n" + reply.body);
    ::shutdown (connection, SHUT_WR);
    ::close (connection);
}

// Bound but never listening: connections are refused while the port stays taken.
ClosedPort::ClosedPort() : socket (boundLoopbackSocket (boundPort)) {}

ClosedPort::~ClosedPort()
{
    ::close (socket);
}
} // namespace kestrune::test
