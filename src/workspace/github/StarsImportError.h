#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace sorvane::workspace {

/// Every way the GitHub stars import fails, with its fixed Chinese text.
struct StarsImportError {
    enum class Kind {
        invalidUsername,
        userNotFound,
        forbidden,
        rateLimited,
        apiError,
        paginationLinkInvalid,
        untrustedRedirect,
        network,
        outputDirectoryInvalid,
        malformedResponse,
        destinationExists,
        unauthorized,
        tooManyRedirects,
        paginationLoop,
        alreadyRunning,
    };

    Kind kind = Kind::alreadyRunning;
    /// The text payload of the cases that carry one (user name, host,
    /// description, file name).
    std::string text;
    /// forbidden, apiError: the server's message, when it sent one.
    std::optional<std::string> message;
    /// apiError: the HTTP status.
    int status = 0;
    /// rateLimited: seconds until the window resets; seconds asked to wait.
    std::optional<double> resetIn;
    std::optional<double> retryAfter;

    static StarsImportError invalidUsername(std::string name);
    static StarsImportError userNotFound(std::string name);
    static StarsImportError forbidden(std::optional<std::string> message);
    static StarsImportError rateLimited(std::optional<double> resetIn, std::optional<double> retryAfter);
    static StarsImportError apiError(int status, std::optional<std::string> message);
    static StarsImportError paginationLinkInvalid(std::string host);
    static StarsImportError untrustedRedirect(std::string host);
    static StarsImportError network(std::string description);
    static StarsImportError outputDirectoryInvalid(std::string description);
    static StarsImportError malformedResponse(std::string description);
    static StarsImportError destinationExists(std::string fileName);
    static StarsImportError unauthorized();
    static StarsImportError tooManyRedirects();
    static StarsImportError paginationLoop();
    static StarsImportError alreadyRunning();

    /// The user-facing text.
    std::string description() const;
    bool operator==(const StarsImportError&) const = default;
};

/// A StarsImportError thrown through the import's operations.
class StarsImportFailure : public std::runtime_error {
public:
    explicit StarsImportFailure(StarsImportError error)
        : std::runtime_error(error.description()), error_(std::move(error)) {}
    const StarsImportError& error() const { return error_; }

private:
    StarsImportError error_;
};

}  // namespace sorvane::workspace
