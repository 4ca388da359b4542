#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::test {

/// A self-signed certificate and its key, made with `openssl req -x509`.
struct TestCertificate {
    std::filesystem::path certificate;
    std::filesystem::path privateKey;
};

/// Makes a certificate valid for the given IP addresses into `folder`.
TestCertificate makeTestCertificate(const std::filesystem::path& folder, const std::vector<std::string>& ipAddresses);

/// git's smart HTTP protocol on a loopback address and an ephemeral port:
/// each request runs /usr/lib/git-core/git-http-backend as a CGI program over
/// the repositories in `projectRoot`. With a certificate it speaks TLS; with a
/// token it answers 401 and a Basic challenge unless the request carries
/// "x-access-token:TOKEN"; with a redirect origin it sends every request
/// there instead. Every request is recorded. One connection per request.
class GitSmartHttpServer {
public:
    struct Options {
        std::string address = "127.0.0.1";
        std::filesystem::path projectRoot;
        std::optional<TestCertificate> certificate;
        std::optional<std::string> requiredToken;
        std::optional<std::string> redirectOrigin;
    };

    struct Request {
        std::string method;
        std::string target;
        std::string authorization;  // empty when none was sent
        int status = 0;
    };

    explicit GitSmartHttpServer(Options options);
    ~GitSmartHttpServer();
    GitSmartHttpServer(const GitSmartHttpServer&) = delete;
    GitSmartHttpServer& operator=(const GitSmartHttpServer&) = delete;

    /// "https://ADDRESS:PORT" (or http without a certificate).
    std::string origin() const;
    std::vector<Request> requests();

private:
    struct Tls;
    void serve();
    void handle(int client);

    Options options_;
    int listener_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    Tls* tls_ = nullptr;
    std::mutex mutex_;
    std::vector<Request> requests_;
    std::vector<std::thread> connections_;
    std::thread thread_;
};

}  // namespace sorvane::test
