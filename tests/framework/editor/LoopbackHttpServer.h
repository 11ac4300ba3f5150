#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrune::test
{
/** A tiny HTTP/1.1 server on 127.0.0.1 and an ephemeral port, for the URL fetcher's tests. Each
    path answers as set (status, body, an optional Location) or stalls: it reads the request and
    never answers until the server stops. Anything that does not start like an HTTP request (a
    TLS hello) is closed unanswered. Unknown paths answer 404. It records every request line. */
class LoopbackHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        std::string location;
        bool stall = false;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();

    int port() const { return boundPort; }
    std::string address (const std::string& path) const;

    void set (const std::string& path, Reply reply);
    std::vector<std::string> requestLines() const;
    /** Waits until `count` requests are stalled; false after `limitMs` (a safety net only). */
    bool waitForStalledRequests (int count, int limitMs = 30000);

private:
    void serve();
    void handle (int connection);

    int listener = -1;
    int wakeRead = -1, wakeWrite = -1;
    int boundPort = 0;

    mutable std::mutex lock; // guards replies, lines, stalled
    std::condition_variable stalledChanged;
    std::map<std::string, Reply> replies;
    std::vector<std::string> lines;
    std::vector<int> stalled;

    std::thread thread;
};

/** A port on 127.0.0.1 that refuses connections: bound, never listening, so nobody else takes
    it while the test runs. */
class ClosedPort
{
public:
    ClosedPort();
    ~ClosedPort();
    int port() const { return boundPort; }

private:
    int socket = -1;
    int boundPort = 0;
};
} // namespace kestrune::test
