#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 and an ephemeral port, for tests of code that downloads. One
// request per connection (answers carry "Connection: close"), each on its own thread. Bounded: it
// accepts at most maxConnections connections and stops by itself after its lifetime, so a test that
// goes wrong cannot leave it running; the destructor stops it and joins every thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

class LoopbackHttpServer {
public:
    struct Response {
        enum class Kind {
            Normal,
            Hang,   // never answers; counts the connection when the client closes it
            Gated,  // answers once release() is called
        };
        int status = 200;
        std::string body;
        std::vector<std::string> headers;  // extra "Name: value" lines
        bool contentLength = true;         // without it the body ends when the connection closes
        Kind kind = Kind::Normal;
    };
    // Called on a connection's thread with the request's path (query included).
    using Handler = std::function<Response(const std::string& path)>;

    explicit LoopbackHttpServer(Handler handler, int maxConnections = 64,
                                std::chrono::seconds lifetime = std::chrono::seconds(60));
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port><path>"; path begins with "/".
    std::string url(std::string_view path) const;
    int requests(const std::string& path) const;
    // The request line and header lines of the last request for path ("" when none came).
    std::string lastRequestHead(const std::string& path) const;
    int totalRequests() const;
    int closedByClient() const;
    // Real-time waits for the server's own events, bounded by timeout; true when the count was reached.
    bool waitForRequests(const std::string& path, int count, std::chrono::milliseconds timeout);
    bool waitForClosedByClient(int count, std::chrono::milliseconds timeout);
    // Lets Gated answers go; hold() closes the gate again for the answers that come after it.
    void release();
    void hold();

private:
    void acceptLoop();
    void serve(int fd);
    bool stopped() const { return stop_.load(); }

    Handler handler_;
    int maxConnections_;
    std::chrono::steady_clock::time_point deadline_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;

    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable changed_;
    std::vector<std::thread> connections_;
    std::map<std::string, int> requests_;
    std::map<std::string, std::string> heads_;
    int total_ = 0;
    int closedByClient_ = 0;
    bool released_ = false;
};

}  // namespace testsupport
