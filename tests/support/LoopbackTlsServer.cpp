/*
 * Creates a certificate authority and a server certificate in memory, writes the authority's
 * certificate out for clients, and then answers HTTPS requests with a single route. One thread
 * accepts a connection, performs the handshake, reads the request, records it and replies before
 * it accepts the next. Request parsing is borrowed from the plain HTTP server. The mutex guards
 * only the recorded requests, which the test reads from another thread; the rest is set up before
 * the thread starts and released after it is joined.
 */
#include "support/LoopbackTlsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace sorvane::test {
namespace {

EVP_PKEY* makeKey()
{
    return EVP_EC_gen("P-256");
}

// Has OpenSSL build an extension from its textual form, as in a configuration file. The issuer and
// the certificate are supplied as context for values that refer to them.
void addExtension(X509* certificate, X509* issuer, int id, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value);
    if (!extension) throw std::runtime_error("certificate extension");
    // Adds a copy at the end (-1), so the original is still freed here.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Makes a certificate valid from an hour ago until a day ahead. Without an issuer it is
// self-signed: its own name and key take the issuer's place. The caller frees the result.
X509* makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial, bool authority,
                      const std::string& dnsName)
{
    X509* certificate = X509_new();
    // Versions count from zero, so 2 means X.509 v3, the one that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    // Points into the certificate, so adding the entry changes the subject in place, and a
    // self-signed certificate can use it as issuer name below.
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : certificate;
    if (authority) {
        addExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
        // Clients match the host name against this extension, so it must carry the name they
        // connect with.
        addExtension(certificate, signer, NID_subject_alt_name, ("DNS:" + dnsName).c_str());
        addExtension(certificate, signer, NID_ext_key_usage, "serverAuth");
    }
    // Must come last: the signature covers everything set above.
    X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256());
    return certificate;
}

}  // namespace

LoopbackTlsServer::LoopbackTlsServer(std::string hostName, std::string caFile, Route route)
    : hostName_(std::move(hostName)), caFile_(std::move(caFile)), route_(std::move(route))
{
    EVP_PKEY* caKey = makeKey();
    // The serials 1 and 2 differ because both certificates come from the same issuer.
    X509* ca = makeCertificate(caKey, "Sorvane test authority", nullptr, nullptr, 1, true, {});
    EVP_PKEY* serverKey = makeKey();
    X509* server = makeCertificate(serverKey, hostName_.c_str(), ca, caKey, 2, false, hostName_);
    // Written before the constructor returns, so a client can load the file as soon as the server
    // exists.
    if (FILE* out = std::fopen(caFile_.c_str(), "w")) {
        PEM_write_X509(out, ca);
        std::fclose(out);
    }
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    // The context takes its own references to the certificate and key, so the local ones are freed
    // below. The authority is not added to it; clients need it from caFile.
    SSL_CTX_use_certificate(context, server);
    SSL_CTX_use_PrivateKey(context, serverKey);
    context_ = context;
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(serverKey);
    EVP_PKEY_free(caKey);

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from the initialiser, so the kernel chooses one, read back below.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LoopbackTlsServer::~LoopbackTlsServer()
{
    (void)!::write(stopPipe_[1], "x", 1);
    // Also waits for a connection in progress, as it is handled on this thread. The sockets and
    // the context may go only afterwards, because the thread uses them.
    thread_.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::vector<LoopbackTlsServer::Request> LoopbackTlsServer::requests()
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackTlsServer::serve()
{
    for (;;) {
        // The stop pipe wakes the wait for connections, but is looked at only between them.
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        handle(client);
        ::close(client);
    }
}

void LoopbackTlsServer::handle(int client)
{
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    // Freeing the session does not close this descriptor; serve() does that after each return.
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) != 1) {  // a client that does not trust the authority ends here
        SSL_free(ssl);
        return;
    }
    std::string data;
    char buffer[4096];
    std::size_t headerEnd = std::string::npos;
    std::size_t contentLength = 0;
    Request request;
    for (;;) {
        const int count = SSL_read(ssl, buffer, sizeof buffer);
        // The client closed or failed before its request was complete, so nothing is recorded.
        if (count <= 0) {
            SSL_free(ssl);
            return;
        }
        data.append(buffer, static_cast<std::size_t>(count));
        if (headerEnd == std::string::npos) {
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd == std::string::npos) continue;
            request = Request::fromHead(data.substr(0, headerEnd));
            contentLength = request.contentLength();
        }
        if (data.size() >= headerEnd + 4 + contentLength) break;
    }
    request.body = data.substr(headerEnd + 4, contentLength);
    {
        std::lock_guard lock(mutex_);
        // Recorded before the route runs, and the lock is dropped first, so the route may call
        // requests().
        requests_.push_back(request);
    }
    const Response response = route_(request);
    std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " Status\r\n";
    for (const auto& [name, value] : response.headers) reply += name + ": " + value + "\r\n";
    reply += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n" + response.body;
    // On a blocking socket SSL_write returns, by default, only once the whole reply is written, so
    // no loop is needed.
    SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
    // Sends the closing alert, which lets the client tell a complete end from a cut connection; it
    // does not wait for the client's own.
    SSL_shutdown(ssl);
    SSL_free(ssl);
}

}  // namespace sorvane::test
