#pragma once

#include "support/LoopbackHttpServer.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::test {

/// An HTTPS server on 127.0.0.1 and an ephemeral port, for one host name.
/// At start it makes a throw-away certificate authority and a server
/// certificate for that name signed by it, and writes the authority's
/// certificate to a PEM file that a client may trust. Connections are served
/// one at a time and closed after their answer; every request is recorded.
class LoopbackTlsServer {
public:
    using Request = LoopbackHttpServer::Request;
    using Response = LoopbackHttpServer::Response;  // status, headers and body are used
    using Route = std::function<Response(const Request&)>;

    /// `caFile` is where the authority's certificate is written.
    LoopbackTlsServer(std::string hostName, std::string caFile, Route route);
    ~LoopbackTlsServer();
    LoopbackTlsServer(const LoopbackTlsServer&) = delete;
    LoopbackTlsServer& operator=(const LoopbackTlsServer&) = delete;

    int port() const { return port_; }
    const std::string& caFile() const { return caFile_; }
    std::vector<Request> requests();

private:
    void serve();
    void handle(int client);

    std::string hostName_;
    std::string caFile_;
    Route route_;
    void* context_ = nullptr;  // SSL_CTX
    int listener_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};

}  // namespace sorvane::test
