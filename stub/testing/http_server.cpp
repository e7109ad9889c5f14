#include "stub/testing/http_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>

namespace {

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        default:
            return "Status";
    }
}

// The value of a request header, its name matched without regard to case; empty when absent.
std::string HeaderValue(const std::string& head, const std::string& name) {
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string key = "\r\n" + name + ":";
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const size_t at = lower.find(key);
    if (at == std::string::npos) return {};
    const size_t start = head.find_first_not_of(' ', at + key.size());
    return head.substr(start, head.find("\r\n", start) - start);
}

bool SendAll(SOCKET socket, const char* data, size_t size) {
    while (size > 0) {
        const int sent = send(socket, data, static_cast<int>(std::min<size_t>(size, 65536)), 0);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

}  // namespace

TestHttpServer::TestHttpServer(std::initializer_list<HttpRoute> routes) : routes_(routes) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(listener);
        return;
    }
    listener_ = listener;
    listening_ = true;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

TestHttpServer::~TestHttpServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listening_) closesocket(static_cast<SOCKET>(listener_));
    WSACleanup();
}

std::string TestHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> TestHttpServer::Requests() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<std::string> TestHttpServer::Ranges() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return ranges_;
}

bool TestHttpServer::Pause(uintptr_t client, uint32_t milliseconds) const {
    const SOCKET socket = static_cast<SOCKET>(client);
    for (uint32_t waited = 0; waited < milliseconds && !stopping_; waited += 10) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket, &readable);
        timeval slice{0, static_cast<long>(std::min<uint32_t>(10, milliseconds - waited)) * 1000};
        // The client sends nothing after its request: readable means it has gone.
        if (select(0, &readable, nullptr, nullptr, &slice) > 0) {
            char byte;
            if (recv(socket, &byte, 1, 0) <= 0) return false;
        }
    }
    return !stopping_;
}

bool TestHttpServer::SendBody(uintptr_t client, const char* data, size_t size) {
    if (!SendAll(static_cast<SOCKET>(client), data, size)) return false;
    served_ += size;
    return true;
}

void TestHttpServer::Serve() {
    while (!stopping_ && listening_) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(static_cast<SOCKET>(listener_), &ready);
        timeval wait{0, 50000};
        if (select(0, &ready, nullptr, nullptr, &wait) <= 0) continue;
        const SOCKET client = accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        Answer(client);
        shutdown(client, SD_SEND);
        closesocket(client);
    }
}

void TestHttpServer::Answer(uintptr_t socket) {
    const SOCKET client = static_cast<SOCKET>(socket);
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const int got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        head.append(buffer, static_cast<size_t>(got));
    }
    const std::string line = head.substr(0, head.find("\r\n"));
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(line);
    }
    const size_t pathStart = line.find(' ') + 1;
    const std::string path = line.substr(pathStart, line.find(' ', pathStart) - pathStart);
    const std::string range = HeaderValue(head, "Range");
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ranges_.push_back(range);
    }

    HttpRoute notFound(path, "<html><head><title>404 Not Found</title></head></html>", 404);
    const auto route = std::find_if(routes_.begin(), routes_.end(),
                                    [&](const HttpRoute& r) { return r.path == path; });
    HttpRoute& answer = route == routes_.end() ? notFound : *route;

    // The rest of the body from a range's first byte, when the route serves ranges and the
    // request's validator, if any, is the route's.
    uint64_t start = 0;
    int status = answer.status;
    const std::string validator = answer.etag.empty() ? answer.lastModified : answer.etag;
    const std::string ifRange = HeaderValue(head, "If-Range");
    if (answer.ranges && status == 200 && range.rfind("bytes=", 0) == 0 && range.back() == '-' &&
        (ifRange.empty() || ifRange == validator)) {
        start = std::stoull(range.substr(6, range.size() - 7));
        status = start < answer.body.size() ? 206 : 416;
    }

    std::string reply =
        "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\nConnection: close\r\n";
    const uint64_t size = answer.body.size();
    if (status == 416) {
        reply += "Content-Range: bytes */" + std::to_string(size) + "\r\nContent-Length: 0\r\n\r\n";
        SendAll(client, reply.data(), reply.size());
        return;
    }
    if (status == 206)
        reply += "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(size - 1) +
                 "/" + std::to_string(size) + "\r\n";
    if (answer.sendLength) {
        const int64_t length = answer.announcedLength >= 0 && status != 206
                                   ? answer.announcedLength
                                   : static_cast<int64_t>(size - start);
        reply += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    if (!answer.lastModified.empty()) reply += "Last-Modified: " + answer.lastModified + "\r\n";
    if (!answer.etag.empty()) reply += "ETag: " + answer.etag + "\r\n";
    if (answer.ranges) reply += "Accept-Ranges: bytes\r\n";
    reply += "Content-Type: application/octet-stream\r\n\r\n";
    if (!SendAll(client, reply.data(), reply.size())) return;

    // The body, then the filler past it, up to the first cut after `start`.
    uint64_t end = size + answer.pastBody;
    auto cut = answer.cuts.end();
    for (auto it = answer.cuts.begin(); it != answer.cuts.end(); ++it)
        if (*it > start && *it < end) end = *(cut = it);
    if (cut != answer.cuts.end()) answer.cuts.erase(cut);
    const std::string filler(65536, 'x');
    const size_t piece = answer.pauseMs ? std::max<size_t>(answer.pieceBytes, 1) : 65536;
    for (uint64_t at = start; at < end;) {
        if (answer.pauseMs && !Pause(socket, answer.pauseMs)) return;
        // A piece never straddles the body's end.
        const uint64_t left = std::min<uint64_t>(piece, end - at);
        const size_t n = static_cast<size_t>(at < size ? std::min<uint64_t>(left, size - at)
                                                       : std::min<uint64_t>(left, filler.size()));
        if (!SendBody(socket, at < size ? answer.body.data() + at : filler.data(), n)) return;
        at += n;
    }
}
