/*
 * Serves git repositories over HTTP or TLS by handing requests to git's own CGI backend. One
 * thread accepts connections and starts a further thread for each; that thread reads a single
 * request, chooses between a redirect, a 401 and a backend run, records the outcome, answers and
 * closes. The list of recorded requests is shared between threads under a mutex, while the options
 * and the TLS context are set before the accept thread starts and only read afterwards. Shutdown
 * goes through a pipe that wakes the accept loop.
 */
#include "support/GitSmartHttpServer.h"

#include "support/ProgramRun.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

extern char** environ;

namespace sorvane::test {

namespace {

constexpr const char* backendProgram = "/usr/lib/git-core/git-http-backend";

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string base64(const std::string& bytes) {
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // terminating NUL, hence the extra byte. For 5 bytes the buffer is 4 * (7 / 3) + 1 = 9; the
    // call returns 8, and the resize drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

/// A plain or TLS connection with a read buffer.
class Channel {
public:
    Channel(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}

    // Puts the text before the delimiter into out and consumes the delimiter as well. Bytes read
    // beyond it stay in buffer_ for the next call, which is how a body that arrives together with
    // its headers is kept. The whole buffer is searched again after each fill, so a delimiter
    // split across two reads is still found.
    bool readUntil(const std::string& delimiter, std::string& out) {
        while (true) {
            auto at = buffer_.find(delimiter);
            if (at != std::string::npos) {
                out = buffer_.substr(0, at);
                buffer_.erase(0, at + delimiter.size());
                return true;
            }
            if (!fill()) return false;
        }
    }
    // Appends to out rather than replacing it; readRequest() relies on this to join chunks into
    // one body.
    bool readExact(std::size_t size, std::string& out) {
        while (buffer_.size() < size) {
            if (!fill()) return false;
        }
        out.append(buffer_, 0, size);
        buffer_.erase(0, size);
        return true;
    }
    bool writeAll(const std::string& data) {
        std::size_t done = 0;
        while (done < data.size()) {
            const auto left = data.size() - done;
            // Either call may take only part of the data, so the loop goes on from done.
            // MSG_NOSIGNAL covers only the plain socket; SSL_write has no such flag and depends on
            // SIGPIPE being ignored by the server's constructor.
            const long sent = ssl_ ? SSL_write(ssl_, data.data() + done, static_cast<int>(left))
                                   : ::send(fd_, data.data() + done, left, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            done += static_cast<std::size_t>(sent);
        }
        return true;
    }

private:
    bool fill() {
        char chunk[16384];
        const long got = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : ::recv(fd_, chunk, sizeof chunk, 0);
        // End of stream and errors are treated alike: the read that needed more bytes fails.
        if (got <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    int fd_;
    SSL* ssl_;
    std::string buffer_;
};

struct ParsedRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;
    std::string body;
    // Names are stored in lower case, so callers must ask in lower case. A missing header and an
    // empty one look the same.
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// Reads the request line, headers and body, leaving the body free of any transfer framing. False
// means the connection ended early or the request line lacks its two spaces; the caller then
// closes without answering.
bool readRequest(Channel& channel, ParsedRequest& request) {
    std::string head;
    if (!channel.readUntil("\r\n\r\n", head)) return false;
    std::size_t lineEnd = head.find("\r\n");
    const auto requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos) return false;
    request.method = requestLine.substr(0, firstSpace);
    // For "GET /repo.git/info/refs HTTP/1.1" the spaces are at 3 and 23, so the target starts at 4
    // and has 23 - 3 - 1 = 19 characters.
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    while (lineEnd != std::string::npos) {
        const auto start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const auto line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        // lineEnd has already moved on, so skipping a line without a colon cannot loop forever.
        if (colon == std::string::npos) continue;
        auto value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // A repeated header keeps only its last value.
        request.headers[lowered(line.substr(0, colon))] = value;
    }
    // A client that sends this header may hold back its body until it sees the interim answer, so
    // it must go out before the body is read.
    if (lowered(request.header("expect")) == "100-continue" && !channel.writeAll("HTTP/1.1 100 Continue\r\n\r\n")) {
        return false;
    }
    if (lowered(request.header("transfer-encoding")) == "chunked") {
        // git streams large pushes this way; the backend wants a plain body.
        while (true) {
            std::string sizeLine;
            if (!channel.readUntil("\r\n", sizeLine)) return false;
            // The size is hexadecimal and may be followed by extensions after a semicolon:
            // "1a;x=y" gives 26. Without a semicolon the whole line is parsed.
            const auto size = std::stoul(sizeLine.substr(0, sizeLine.find(';')), nullptr, 16);
            if (size == 0) {
                std::string trailer;
                // Trailer lines may follow the zero chunk; they are dropped up to the empty line
                // that ends the message.
                do {
                    if (!channel.readUntil("\r\n", trailer)) return false;
                } while (!trailer.empty());
                break;
            }
            if (!channel.readExact(size, request.body)) return false;
            // The line break after the chunk's data is not part of its size and must be consumed
            // before the next size line.
            std::string crlf;
            if (!channel.readUntil("\r\n", crlf)) return false;
        }
    } else if (auto length = request.header("content-length"); !length.empty()) {
        if (!channel.readExact(std::stoul(length), request.body)) return false;
    }
    return true;
}

std::string statusLine(int status) {
    switch (status) {
    case 200: return "200 OK";
    case 302: return "302 Found";
    case 401: return "401 Unauthorized";
    case 403: return "403 Forbidden";
    case 404: return "404 Not Found";
    default: return std::to_string(status) + " Status";
    }
}

struct CgiAnswer {
    int status = 500;
    std::vector<std::string> headerLines;
    std::string body;
};

// Runs the backend once, with the request described in environment variables and the body on
// standard input, then splits its output into headers and body. The answer starts as a 500, which
// is what the caller gets when the setup or the spawn fails or the output has no end of headers.
CgiAnswer runBackend(const std::filesystem::path& projectRoot, const ParsedRequest& request, const std::string& user) {
    CgiAnswer answer;
    const auto question = request.target.find('?');
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        // The rest of the test's environment is withheld, so other GIT_ variables set there do not
        // reach the backend.
        if (text.starts_with("PATH=") || text.starts_with("HOME=") || text.starts_with("GIT_CONFIG_")) {
            environment.emplace_back(text);
        }
    }
    environment.push_back("GIT_PROJECT_ROOT=" + projectRoot.string());
    environment.push_back("GIT_HTTP_EXPORT_ALL=1");
    environment.push_back("GATEWAY_INTERFACE=CGI/1.1");
    environment.push_back("SERVER_PROTOCOL=HTTP/1.1");
    environment.push_back("REMOTE_ADDR=127.0.0.1");
    // Without a user the backend refuses receive-pack, so a push would fail.
    environment.push_back("REMOTE_USER=" + user);
    environment.push_back("REQUEST_METHOD=" + request.method);
    // "/repo.git/info/refs?service=git-upload-pack" splits at 19 into the path and
    // "service=git-upload-pack". Without a question mark, substr(0, npos) keeps the whole target.
    environment.push_back("PATH_INFO=" + request.target.substr(0, question));
    environment.push_back("QUERY_STRING=" + (question == std::string::npos ? "" : request.target.substr(question + 1)));
    environment.push_back("CONTENT_TYPE=" + request.header("content-type"));
    // Taken from the body as read, because a chunked request carries no length of its own.
    environment.push_back("CONTENT_LENGTH=" + std::to_string(request.body.size()));
    if (auto encoding = request.header("content-encoding"); !encoding.empty()) {
        environment.push_back("HTTP_CONTENT_ENCODING=" + encoding);
    }
    if (auto protocol = request.header("git-protocol"); !protocol.empty()) {
        environment.push_back("GIT_PROTOCOL=" + protocol);
    }

    // A memory file holds the whole body before the backend starts. With a pipe, this thread could
    // block writing a large body while the backend blocks writing output that nobody reads yet.
    // The offset must go back to 0, since the child's duplicate shares it.
    const int input = ::memfd_create("cgi-body", MFD_CLOEXEC);
    if (input < 0 || ::write(input, request.body.data(), request.body.size()) != static_cast<ssize_t>(request.body.size()) ||
        ::lseek(input, 0, SEEK_SET) != 0) {
        if (input >= 0) ::close(input);
        return answer;
    }
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input);
        return answer;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the new descriptors, so the child keeps 0 and 1 while the
    // originals close at exec.
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> env;
    // These pointers refer to the strings in environment, which must not change or go away before
    // the spawn.
    for (auto& entry : environment) env.push_back(entry.data());
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(backendProgram), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, backendProgram, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(input);
    ::close(output[1]);
    std::string raw;
    char chunk[16384];
    // The read ends once no write end is open, which is why the parent closed its own copy first;
    // after a failed spawn it ends immediately. Waiting for the child before draining the pipe
    // could hang on output larger than the pipe holds.
    for (ssize_t got; (got = ::read(output[0], chunk, sizeof chunk)) > 0;) raw.append(chunk, static_cast<std::size_t>(got));
    ::close(output[0]);
    if (spawned != 0) return answer;
    int status = 0;
    ::waitpid(pid, &status, 0);

    auto split = raw.find("\r\n\r\n");
    std::size_t separator = 4;
    if (split == std::string::npos) {
        split = raw.find("\n\n");
        separator = 2;
    }
    if (split == std::string::npos) return answer;
    // CGI output without a Status header means success. The exit code is not consulted.
    answer.status = 200;
    std::size_t start = 0;
    const auto head = raw.substr(0, split);
    while (start <= head.size()) {
        auto end = head.find('\n', start);
        auto line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lowered(line).starts_with("status:")) {
            // "status:" is 7 characters long; from "Status: 404 Not Found" the rest is " 404 Not
            // Found", and stoi skips the blank and stops after 404. The line itself is not passed
            // on, as handle() writes its own status line.
            answer.status = std::stoi(line.substr(7));
        } else if (!line.empty()) {
            answer.headerLines.push_back(line);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    answer.body = raw.substr(split + separator);
    return answer;
}

}  // namespace

// Defined here so that the header needs no OpenSSL include. Deleting it frees the context.
struct GitSmartHttpServer::Tls {
    SSL_CTX* context = nullptr;
    ~Tls() {
        if (context) SSL_CTX_free(context);
    }
};

TestCertificate makeTestCertificate(const std::filesystem::path& folder, const std::vector<std::string>& ipAddresses) {
    TestCertificate made{folder / "server-cert.pem", folder / "server-key.pem"};
    std::string names = "subjectAltName=";
    // Two addresses A and B give "subjectAltName=IP:A,IP:B". The list must not be empty, because
    // front() is used for the subject below.
    for (std::size_t i = 0; i < ipAddresses.size(); ++i) names += (i ? ",IP:" : "IP:") + ipAddresses[i];
    // The key is written unencrypted (-nodes), so the server can load it without a passphrase.
    auto run = runProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                           "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=" + ipAddresses.front(),
                           "-addext", names, "-keyout", made.privateKey.string(), "-out", made.certificate.string()},
                          environmentWithout({}));
    if (run.status != 0) throw std::runtime_error("openssl req failed: " + run.err);
    return made;
}

GitSmartHttpServer::GitSmartHttpServer(Options options) : options_(std::move(options)) {
    // A client that goes away mid-answer must not end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    if (options_.certificate) {
        tls_ = new Tls;
        tls_->context = SSL_CTX_new(TLS_server_method());
        if (!tls_->context ||
            SSL_CTX_use_certificate_file(tls_->context, options_.certificate->certificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls_->context, options_.certificate->privateKey.c_str(), SSL_FILETYPE_PEM) != 1) {
            delete tls_;
            throw std::runtime_error("cannot load the test certificate");
        }
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free port; getsockname() below reads back which one, for
    // origin().
    address.sin_port = 0;
    if (::inet_pton(AF_INET, options_.address.c_str(), &address.sin_addr) != 1 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0) {
        throw std::runtime_error("cannot listen on " + options_.address);
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Started last, since serve() uses the listener and the stop pipe at once. The socket is
    // already listening, so clients can connect as soon as the constructor returns.
    thread_ = std::thread([this] { serve(); });
}

// The order matters. The accept thread is joined first because it is the one that adds to
// connections_; then the handlers are joined, because they still use tls_ and the request list.
// Only after that are the descriptors closed and the context freed. Destruction therefore lasts
// until each open connection has been dealt with.
GitSmartHttpServer::~GitSmartHttpServer() {
    [[maybe_unused]] auto ignored = ::write(stopPipe_[1], "x", 1);
    thread_.join();
    for (auto& connection : connections_) connection.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    delete tls_;
}

std::string GitSmartHttpServer::origin() const {
    return std::string(options_.certificate ? "https://" : "http://") + options_.address + ":" + std::to_string(port_);
}

// Returns a copy, so the caller can look at it while handlers go on recording.
std::vector<GitSmartHttpServer::Request> GitSmartHttpServer::requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

void GitSmartHttpServer::serve() {
    while (true) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Checked before the listener, so a connection that arrives together with the stop signal
        // is not accepted.
        if (fds[1].revents) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        connections_.emplace_back([this, client] { handle(client); });
    }
}

void GitSmartHttpServer::handle(int client) {
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(tls_->context);
        SSL_set_fd(ssl, client);
        // A client that rejects the certificate ends here, so its attempt leaves no entry in
        // requests().
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            ::close(client);
            return;
        }
    }
    Channel channel(client, ssl);
    ParsedRequest request;
    if (readRequest(channel, request)) {
        Request record{request.method, request.target, request.header("authorization"), 0};
        std::string response;
        const std::string expected = options_.requiredToken ? "Basic " + base64("x-access-token:" + *options_.requiredToken) : "";
        // A redirect comes before the token check: with both options set, even a request without
        // credentials gets the 302. The target is appended unchanged, so path and query survive.
        if (options_.redirectOrigin) {
            record.status = 302;
            response = "HTTP/1.1 302 Found\r\nLocation: " + *options_.redirectOrigin + request.target +
                       "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else if (options_.requiredToken && record.authorization != expected) {
            record.status = 401;
            response = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"sorvane-test\"\r\n"
                       "Content-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
            // The user name is set even without a token, so that anonymous pushes work too.
            auto answer = runBackend(options_.projectRoot, request, options_.requiredToken ? "x-access-token" : "anonymous");
            record.status = answer.status;
            response = "HTTP/1.1 " + statusLine(answer.status) + "\r\n";
            for (const auto& line : answer.headerLines) response += line + "\r\n";
            // The length is computed here because the body was collected whole.
            response += "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
            response += answer.body;
        }
        {
            // Recorded before the answer is sent, so a client that has its answer will find its
            // request in requests().
            std::lock_guard lock(mutex_);
            requests_.push_back(record);
        }
        channel.writeAll(response);
    }
    if (ssl) {
        // Tells the peer that the TLS stream ended on purpose rather than being cut off; it must
        // come before the free and the close.
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    ::close(client);
}

}  // namespace sorvane::test
