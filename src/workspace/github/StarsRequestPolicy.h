#pragma once

#include <set>
#include <string>

namespace sorvane::workspace {

/// The stars client's limits and fixed header values.
struct StarsRequestPolicy {
    std::string apiVersion = "2026-03-10";
    std::string userAgent = "SorvaneNext-StarsImport/1.0";
    /// Hosts (and their subdomains) a redirect may reach besides the API host.
    std::set<std::string> trustedHostSuffixes = {"github.com", "githubusercontent.com"};
    int maxRedirects = 5;
    /// Retries per request, shared by server errors and transient failures.
    int serverErrorRetryCount = 2;
    double retryBackoffBase = 0.5;
    double retryBackoffMax = 8.0;
    /// Longest single rate-limit wait; also the cap of a server's Retry-After.
    double rateLimitMaxWait = 120.0;
    int rateLimitMaxWaits = 3;
    double secondaryMinimumWait = 60.0;
};

}  // namespace sorvane::workspace
