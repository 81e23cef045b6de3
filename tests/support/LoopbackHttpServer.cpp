#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

namespace {

constexpr int kPollMs = 20;

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

void sendAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;  // the client went away (a download it aborted)
        done += static_cast<size_t>(n);
    }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler, int maxConnections, std::chrono::seconds lifetime)
    : handler_(std::move(handler)),
      maxConnections_(maxConnections),
      deadline_(std::chrono::steady_clock::now() + lifetime) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (listenFd_ >= 0) ::close(listenFd_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stop_ = true;
    changed_.notify_all();
    acceptor_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        threads.swap(connections_);
    }
    for (auto& t : threads) t.join();
    ::close(listenFd_);
}

std::string LoopbackHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

int LoopbackHttpServer::requests(const std::string& path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = requests_.find(path);
    return it == requests_.end() ? 0 : it->second;
}

std::string LoopbackHttpServer::lastRequestHead(const std::string& path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = heads_.find(path);
    return it == heads_.end() ? "" : it->second;
}

int LoopbackHttpServer::totalRequests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return total_;
}

int LoopbackHttpServer::closedByClient() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return closedByClient_;
}

bool LoopbackHttpServer::waitForRequests(const std::string& path, int count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_[path] >= count; });
}

bool LoopbackHttpServer::waitForClosedByClient(int count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return closedByClient_ >= count; });
}

void LoopbackHttpServer::release() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

void LoopbackHttpServer::hold() {
    std::lock_guard<std::mutex> guard(mutex_);
    released_ = false;
}

void LoopbackHttpServer::acceptLoop() {
    int accepted = 0;
    while (!stopped() && accepted < maxConnections_ && std::chrono::steady_clock::now() < deadline_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++accepted;
        std::lock_guard<std::mutex> guard(mutex_);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
    stop_ = true;  // past its bounds the server ends every connection too
    changed_.notify_all();
}

void LoopbackHttpServer::serve(int fd) {
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos && !stopped() && request.size() < 65536) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
    }
    const auto sp1 = request.find(' ');
    const auto sp2 = sp1 == std::string::npos ? sp1 : request.find(' ', sp1 + 1);
    if (sp2 == std::string::npos) {
        ::close(fd);
        return;
    }
    const std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++requests_[path];
        heads_[path] = request.substr(0, request.find("\r\n\r\n"));
        ++total_;
    }
    changed_.notify_all();

    const Response response = handler_(path);
    if (response.kind == Response::Kind::Hang) {
        while (!stopped()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, kPollMs) <= 0) continue;
            char buf[256];
            if (::recv(fd, buf, sizeof buf, 0) <= 0) {
                {
                    std::lock_guard<std::mutex> guard(mutex_);
                    ++closedByClient_;
                }
                changed_.notify_all();
                break;
            }
        }
        ::close(fd);
        return;
    }
    if (response.kind == Response::Kind::Gated) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!released_ && !stopped()) changed_.wait_for(lock, std::chrono::milliseconds(kPollMs));
    }
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    if (response.contentLength) head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    for (const std::string& h : response.headers) head += h + "\r\n";
    head += "Connection: close\r\n\r\n";
    sendAll(fd, head);
    sendAll(fd, response.body);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace testsupport
