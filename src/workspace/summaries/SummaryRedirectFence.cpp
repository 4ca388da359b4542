#include "workspace/summaries/SummaryRedirectFence.h"

#include "workspace/summaries/SummaryEndpointValidator.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <string>

namespace sorvane::workspace::SummaryRedirectFence {
namespace {

struct HostRegistry {
    std::mutex lock;
    std::set<std::string> hosts;
};

HostRegistry& registry()
{
    static HostRegistry* shared = new HostRegistry();  // never destroyed: transfers may outlive main
    return *shared;
}

std::string lowerCased(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

}  // namespace

void allowHost(std::optional<std::string_view> host)
{
    if (!host) return;
    std::string lower = lowerCased(*host);
    if (lower.empty()) return;
    auto& shared = registry();
    std::lock_guard guard(shared.lock);
    shared.hosts.insert(std::move(lower));
}

void removeAllHosts()
{
    auto& shared = registry();
    std::lock_guard guard(shared.lock);
    shared.hosts.clear();
}

bool isAllowed(const std::optional<SummaryURL>& url)
{
    if (!url || !url->host()) return false;
    const std::string host = lowerCased(*url->host());
    {
        auto& shared = registry();
        std::lock_guard guard(shared.lock);
        if (!shared.hosts.contains(host)) return false;
    }
    if (url->scheme() == "https") return true;
    return SummaryEndpointValidator::isLoopbackHost(host);
}

}  // namespace sorvane::workspace::SummaryRedirectFence
