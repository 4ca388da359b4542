/*
 * Supplies in-memory replacements for what the summary service depends on, so tests can run it on
 * one hand-driven context without disk, network or model. Tests fill the public fields to steer
 * the answers and read them back to see which calls were made. The on-device fake can also hold
 * its calls at a gate, which lets a test look at the service in the middle of a run. describe()
 * turns events into short texts so that whole sequences can be compared. Nothing here is locked,
 * so the fakes belong on a single thread.
 */
#pragma once

#include "workspace/library/InMemoryCredentialStore.h"
#include "workspace/summaries/SummaryService.h"

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/bind_cancellation_slot.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::workspace::test {

/// Documents and side files held in memory.
class FakeDocumentSource final : public SummaryDocumentSource {
public:
    // The library id is not part of the key, so the same path in two libraries reads the same
    // text.
    std::map<std::string, std::string> texts;     // by relative path
    std::map<std::string, std::string> sidecars;  // by relative path, as read (not collapsed)

    // A path without an entry gives contentUnavailable, so erasing an entry plays an unreadable
    // document. An entry with empty text still counts as readable.
    asio::awaitable<SummaryResult<std::string>> text(SummaryDocument document) override
    {
        auto found = texts.find(document.relativePath);
        if (found == texts.end()) {
            co_return SummaryFailure{SummaryFailureCode::contentUnavailable, "无法读取文档内容：" + document.relativePath};
        }
        co_return found->second;
    }

    // A missing side file is an empty optional, not a failure, so the service can go on to other
    // sources.
    asio::awaitable<std::optional<std::string>> sidecarSummary(SummaryDocument document) override
    {
        auto found = sidecars.find(document.relativePath);
        if (found == sidecars.end()) co_return std::nullopt;
        co_return found->second;
    }
};

/// An on-device summariser whose calls can be held at a gate until the test
/// opens it; it counts how many calls run at once.
class FakeRuntime final : public LocalSummaryGenerating {
public:
    // The gate's expiry is the latest possible time, so the timer does not fire by itself in a
    // test: a wait on it ends by cancellation.
    explicit FakeRuntime(asio::any_io_executor executor, std::string id = "local:fake@1")
        : id_(std::move(id)), gate_(executor, asio::steady_timer::time_point::max())
    {
    }

    std::string identifier() const override { return id_; }

    // Counts the call, waits at the gate if held, then answers. An error set by the test wins over
    // a reply, and both are read after the wait, so a test can still change them while the call is
    // held. With neither set, the answer contains the byte count of the text: 6 for two Chinese
    // characters in UTF-8.
    asio::awaitable<SummaryResult<std::string, LocalSummaryError>> summarize(std::string text, SummaryGenerationConfig) override
    {
        ++calls;
        ++running;
        peak = std::max(peak, running);
        if (held) {
            std::error_code ignored;
            if (finishesWhenCancelled) {
                // A model job that runs to its end whatever the caller does.
                co_await gate_.async_wait(
                    asio::bind_cancellation_slot(asio::cancellation_slot(), asio::redirect_error(asio::use_awaitable, ignored)));
            } else {
                // Here a cancelled caller does end the wait. The error code is redirected and
                // ignored, because open() also ends the wait through a cancellation, which must
                // not throw.
                co_await gate_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
            }
        }
        // Lowered only after the gate, so held calls count as running.
        --running;
        if (error) co_return LocalSummaryError{*error};
        co_return reply.empty() ? "摘要：" + std::to_string(text.size()) : reply;
    }

    /// Lets every held call go on, and later ones through at once.
    void open()
    {
        held = false;
        gate_.cancel();
    }

    bool held = false;
    // Read when a call reaches the gate, so it must be set before the request.
    bool finishesWhenCancelled = false;
    std::string reply;
    std::optional<std::string> error;
    int calls = 0;
    int running = 0;
    // The highest value running has reached; it is not lowered when calls end.
    int peak = 0;

private:
    std::string id_;
    asio::steady_timer gate_;
};

/// A credential store that fails every read.
class FailingCredentialStore final : public CredentialStore {
public:
    CredentialStatus save(std::string_view, std::string_view, std::string_view) override { return {}; }
    CredentialLoad load(std::string_view, std::string_view) override
    {
        return CredentialStoreError::keychainFailure("load", -25300);
    }
    CredentialStatus remove(std::string_view, std::string_view) override { return {}; }
};

/// A transport that answers every request with one chat reply and records it.
class FakeTransport final : public SummaryHTTPTransport {
public:
    // Requests in the order they were sent; an empty list shows that the service did not use the
    // network.
    std::vector<SummaryHTTPRequest> sent;
    std::string content = "远端摘要。";

    asio::awaitable<SummaryHTTPResult> send(SummaryHTTPRequest request) override
    {
        sent.push_back(request);
        // The content is pasted into the JSON text as it is, so it must not contain quotes,
        // backslashes or control characters.
        co_return SummaryHTTPResponse{200, R"({"choices":[{"message":{"content":")" + content + R"("}}]})"};
    }
};

/// One text per event, for comparing sequences.
inline std::string describe(const SummaryProgressEvent& event)
{
    using E = SummaryProgressEvent;
    // The last branch takes whatever the earlier ones leave and needs a libraryID, so a new event
    // type without that field fails to compile here.
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, E::Queued>) return "queued " + e.document.relativePath;
            else if constexpr (std::is_same_v<T, E::Started>) return "started " + e.document.relativePath;
            else if constexpr (std::is_same_v<T, E::Completed>)
                return "completed " + e.document.relativePath + " " + std::string(rawValue(e.summary.origin));
            else if constexpr (std::is_same_v<T, E::Failed>)
                return "failed " + e.document.relativePath + " " + std::string(rawValue(e.failure.code));
            else if constexpr (std::is_same_v<T, E::Unavailable>)
                {
                // Indexed by the enum's value, so the names must stay in the enum's order, and a
                // new reason needs its name added here.
                static const char* names[] = {"neverRequested", "localRuntimeNotRegistered", "remoteNotConfigured",
                                              "remoteMissingAPIKey", "remoteNotAuthorized", "noProviderAvailable"};
                return "unavailable " + e.document.relativePath + " " + names[static_cast<int>(e.reason)];
            }
            else if constexpr (std::is_same_v<T, E::Cancelled>) return "cancelled " + e.document.relativePath;
            else if constexpr (std::is_same_v<T, E::MarkedStale>) return "markedStale " + e.document.relativePath;
            else if constexpr (std::is_same_v<T, E::UpToDate>) return "upToDate " + e.document.relativePath;
            else return "active " + e.libraryID.value_or("none");
        },
        event.value);
}

}  // namespace sorvane::workspace::test
