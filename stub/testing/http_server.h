// A small HTTP/1.1 server on 127.0.0.1 for the download tests: each path answers as its route
// says (status, body, with or without a length, a shorter body than announced, pauses between
// pieces, a connection cut at chosen offsets, bytes sent past the body), one connection at a time,
// closed after each answer. A "Range: bytes=N-" request is answered with the rest (206) unless the
// route ignores ranges or its If-Range does not name the route's validator.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpRoute {
    explicit HttpRoute(std::string routePath, std::string routeBody = {}, int routeStatus = 200)
        : path(std::move(routePath)), status(routeStatus), body(std::move(routeBody)) {}
    HttpRoute& WithoutLength() {
        sendLength = false;
        return *this;
    }
    HttpRoute& Announcing(int64_t length) {
        announcedLength = length;
        return *this;
    }
    HttpRoute& Modified(std::string value) {
        lastModified = std::move(value);
        return *this;
    }
    // A pause before each piece of `bytes` of the body.
    HttpRoute& Pausing(uint32_t milliseconds, size_t bytes = 1024) {
        pauseMs = milliseconds;
        pieceBytes = bytes;
        return *this;
    }
    HttpRoute& Tagged(std::string value) {
        etag = std::move(value);
        return *this;
    }
    HttpRoute& WithoutRanges() {
        ranges = false;
        return *this;
    }
    // Closes the connection when the body reaches each offset, once per offset.
    HttpRoute& CuttingAt(std::vector<uint64_t> offsets) {
        cuts = std::move(offsets);
        return *this;
    }
    // Sends this many filler bytes after the body, whatever the length says.
    HttpRoute& SendingPast(uint64_t bytes) {
        pastBody = bytes;
        return *this;
    }

    std::string path;  // "/dir/file.bin"
    int status;
    std::string body;
    bool sendLength = true;
    int64_t announcedLength = -1;  // sent in place of the body's size when not -1
    std::string lastModified;      // a Last-Modified value, if any
    uint32_t pauseMs = 0;          // before each piece
    size_t pieceBytes = 1024;
    std::string etag;  // an ETag value, if any
    bool ranges = true;
    std::vector<uint64_t> cuts;  // offsets not yet cut at
    uint64_t pastBody = 0;
};

class TestHttpServer {
  public:
    TestHttpServer(std::initializer_list<HttpRoute> routes);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    bool listening() const { return listening_; }
    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" + path
    std::string Url(const std::string& path) const;
    // The request lines received so far ("GET /x HTTP/1.1").
    std::vector<std::string> Requests() const;
    // The "Range:" values of the requests received so far, empty for a request without one.
    std::vector<std::string> Ranges() const;
    // Body bytes handed to the sockets so far, over every answer.
    uint64_t BytesServed() const { return served_; }

  private:
    void Serve();
    void Answer(uintptr_t client);
    // Sends a piece of the body; false when the client has gone.
    bool SendBody(uintptr_t client, const char* data, size_t size);
    // Waits, ending early when the server stops or the client goes; false then.
    bool Pause(uintptr_t client, uint32_t milliseconds) const;

    std::vector<HttpRoute> routes_;
    uintptr_t listener_ = 0;  // a socket
    bool listening_ = false;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> served_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::string> ranges_;
    std::thread thread_;
};
