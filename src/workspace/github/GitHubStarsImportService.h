#pragma once

#include "workspace/github/GitHubStarsClient.h"
#include "workspace/github/StarsHTTPTransport.h"
#include "workspace/github/StarsImportValues.h"
#include "workspace/github/StarsRequestPolicy.h"
#include "workspace/github/StarsTokenProvider.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// One import of the repositories a GitHub user has starred, one note per
/// repository, under the run lock of the output folder. The manifest is
/// saved after every entry whose note was written or removed (a record of an
/// untouched note waits for the next save), and at the end. Runs on its caller's
/// executor; cancelling the caller's task stops it (between requests it
/// answers a report marked cancelled). No state between runs.
class GitHubStarsImportService {
public:
    using Progress = std::function<void(const StarsImportEvent&)>;

    GitHubStarsImportService(StarsImportConfiguration configuration, std::shared_ptr<StarsHTTPTransport> transport,
                             std::shared_ptr<StarsTokenProvider> tokenProvider, StarsRequestPolicy clientPolicy,
                             Progress progress, std::string baseURL = std::string(kGitHubAPIBaseURL),
                             StarsClientTiming timing = StarsClientTiming::system());

    /// Throws StarsImportFailure, the file system's error or the cancellation
    /// error (a cancellation during a page request).
    asio::awaitable<StarsImportReport> run(std::string username) const;

    /// The name trimmed, when it is 1 to 39 ASCII letters, digits and single
    /// inner hyphens; invalidUsername with the name as given otherwise.
    static std::string validatedUsername(std::string_view username);

private:
    void send(StarsImportEvent event) const;

    StarsImportConfiguration configuration_;
    std::shared_ptr<StarsHTTPTransport> transport_;
    std::shared_ptr<StarsTokenProvider> tokenProvider_;
    StarsRequestPolicy clientPolicy_;
    Progress progress_;
    std::string baseURL_;
    StarsClientTiming timing_;
};

}  // namespace sorvane::workspace
