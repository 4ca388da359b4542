/*
 * Checks when the program asks to become the default Markdown application and what it remembers of
 * having asked. Each case fills in-memory defaults and a fake registry, makes the offer twice, and
 * compares the recorded requests and the stored flag.
 */
#include "document/core/DefaultMarkdownApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::document {
namespace {

class FakeRegistry final : public MarkdownHandlerRegistry {
public:
    std::optional<std::string> markdownContentType() override { return type; }
    std::optional<std::string> defaultHandlerID(const std::string&) override { return handler; }
    // Only records the request and leaves the handler as it was, so a second offer is held back by
    // the stored flag and not by a changed handler.
    void requestDefaultHandler(const std::string& requestedType, const std::string& id) override {
        requests.push_back(requestedType + " -> " + id);
    }

    std::optional<std::string> type = "text/markdown";
    std::optional<std::string> handler;
    std::vector<std::string> requests;
};

struct OfferCase {
    const char* name;
    std::optional<std::string> type;
    std::optional<std::string> handler;
    // Nothing means that the key is absent, which is distinct from a stored false.
    std::optional<bool> storedBefore;
    std::vector<std::string> requests;
    std::optional<bool> storedAfter;
};

class DefaultMarkdownApplicationTest : public testing::TestWithParam<OfferCase> {};

TEST_P(DefaultMarkdownApplicationTest, AsksOnceUnlessAlreadyTheHandler) {
    const auto& c = GetParam();
    auto defaults = platform::makeInMemoryDefaults();
    if (c.storedBefore) defaults->setBool(kDidOfferAsDefaultHandlerKey, *c.storedBefore);
    FakeRegistry registry;
    registry.type = c.type;
    registry.handler = c.handler;

    offerAsDefaultMarkdownApplicationIfNeeded(*defaults, registry);
    // The second call stands for a later launch with the same defaults; a repeated request would
    // show up as a second entry.
    offerAsDefaultMarkdownApplicationIfNeeded(*defaults, registry);

    EXPECT_EQ(registry.requests, c.requests);
    EXPECT_EQ(defaults->boolValue(kDidOfferAsDefaultHandlerKey), c.storedAfter);
}

const std::vector<std::string> kOneRequest{"text/markdown -> app.sorvane.Sorvane.desktop"};

// A stored true wins even when there is no handler, while a stored false counts as not yet
// offered: one request, then true. Without a content type both calls leave the key absent. The
// case names become test names, so they hold only letters, as GoogleTest accepts no spaces or
// punctuation there.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultMarkdownApplicationTest,
    testing::Values(
        OfferCase{"AnotherApplicationIsAskedAwayOnce", "text/markdown", "org.gnome.TextEditor.desktop", std::nullopt,
                  kOneRequest, true},
        OfferCase{"NoApplicationAtAll", "text/markdown", std::nullopt, std::nullopt, kOneRequest, true},
        OfferCase{"AlreadyTheHandler", "text/markdown", "app.sorvane.Sorvane.desktop", std::nullopt, {}, true},
        OfferCase{"AlreadyOffered", "text/markdown", std::nullopt, true, {}, true},
        OfferCase{"ARemovedKeyChecksAgain", "text/markdown", std::nullopt, false, kOneRequest, true},
        OfferCase{"NoContentTypeWritesNothing", std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::document
