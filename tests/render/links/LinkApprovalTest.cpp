/*
 * Checks how a link's scheme decides whether the link is blocked, opened or put to the reader as a
 * question, and how a stored approval changes that answer. The table cases run without approvals,
 * against an empty in-memory store and against no store. The later tests write approvals, through
 * the response handler or directly, and read them back through the decision. An approval is a key
 * made of a generation and the lower-case scheme, so each test builds its own store and none sees
 * another's approvals.
 */
#include "render/links/LinkApproval.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::render {
namespace {

struct DecisionCase {
    const char* name;
    const char* url;
    LinkSchemeDecision decision;
};

class LinkDecision : public testing::TestWithParam<DecisionCase> {};

TEST_P(LinkDecision, WithoutApprovals)
{
    auto suite = platform::makeInMemoryDefaults();
    EXPECT_EQ(linkSchemeDecision(GetParam().url, suite.get()), GetParam().decision);
    // A missing store must decide exactly as an empty one does.
    EXPECT_EQ(linkSchemeDecision(GetParam().url, nullptr), GetParam().decision);
    // A scheme counts as external whether it opens at once or has to ask first; only blocked ones
    // do not.
    EXPECT_EQ(isExternalLinkScheme(GetParam().url), GetParam().decision != LinkSchemeDecision::blocked);
}

// Text without a usable scheme is blocked like a forbidden one: the empty string, a leading colon,
// a relative path. Letter case does not matter, so JaVaScRiPt is blocked and HTTPS opens. A plus
// sign may be part of a scheme, so git+ssh asks.
INSTANTIATE_TEST_SUITE_P(
    Schemes, LinkDecision,
    testing::Values(DecisionCase{"javascript", "javascript:alert(1)", LinkSchemeDecision::blocked},
                    DecisionCase{"javascript_mixed_case", "JaVaScRiPt:alert(1)", LinkSchemeDecision::blocked},
                    DecisionCase{"vbscript", "vbscript:x", LinkSchemeDecision::blocked},
                    DecisionCase{"data", "data:text/html,<b>x</b>", LinkSchemeDecision::blocked},
                    DecisionCase{"file", "file:///etc/passwd", LinkSchemeDecision::blocked},
                    DecisionCase{"blob", "blob:https://x/1", LinkSchemeDecision::blocked},
                    DecisionCase{"about", "about:blank", LinkSchemeDecision::blocked},
                    DecisionCase{"filesystem", "filesystem:x", LinkSchemeDecision::blocked},
                    DecisionCase{"asset", "md-asset:///home/u/x.pdf", LinkSchemeDecision::blocked},
                    DecisionCase{"no_scheme", "relative/path.html", LinkSchemeDecision::blocked},
                    DecisionCase{"empty", "", LinkSchemeDecision::blocked},
                    DecisionCase{"colon_first", ":x", LinkSchemeDecision::blocked},
                    DecisionCase{"https_upper", "HTTPS://example.com", LinkSchemeDecision::open},
                    DecisionCase{"http", "http://example.com", LinkSchemeDecision::open},
                    DecisionCase{"mailto", "mailto:a@b.c", LinkSchemeDecision::open},
                    DecisionCase{"own_scheme_asks", "velmora://open?x", LinkSchemeDecision::ask},
                    DecisionCase{"custom", "zotero://select/items/1", LinkSchemeDecision::ask},
                    DecisionCase{"custom_with_plus", "git+ssh://host/repo", LinkSchemeDecision::ask}),
    [](const testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

TEST(LinkApproval, AlwaysAllowStoresTheSchemeForEveryLetterCase)
{
    auto suite = platform::makeInMemoryDefaults();
    std::vector<std::string> opened;
    auto open = [&](std::string_view url) { opened.emplace_back(url); };

    handleLinkApprovalResponse(LinkApprovalResponse::alwaysAllow, "Zotero://select/1", suite.get(), open);

    EXPECT_EQ(opened, std::vector<std::string>{"Zotero://select/1"});
    EXPECT_EQ(suite->boolValue("Sorvane.approvedLinkSchemes.initial.zotero"), true);
    EXPECT_EQ(linkSchemeDecision("ZOTERO://other", suite.get()), LinkSchemeDecision::open);
}

TEST(LinkApproval, ANewGenerationAsksAgain)
{
    auto suite = platform::makeInMemoryDefaults();
    approveLinkScheme("zotero://x", suite.get());
    ASSERT_EQ(linkSchemeDecision("zotero://x", suite.get()), LinkSchemeDecision::open);

    // The generation is part of the key. The approval above was stored under initial; with 7A1D
    // set, the lookup uses a different key and finds nothing, although no approval was removed.
    suite->setString(kApprovedLinkSchemesGenerationKey, "7A1D");
    EXPECT_EQ(approvedLinkSchemeKey("Zotero", suite.get()), "Sorvane.approvedLinkSchemes.7A1D.zotero");
    EXPECT_EQ(linkSchemeDecision("zotero://x", suite.get()), LinkSchemeDecision::ask);
}

TEST(LinkApproval, AllowAndCancelStoreNothing)
{
    auto suite = platform::makeInMemoryDefaults();
    int opens = 0;
    auto open = [&](std::string_view) { ++opens; };
    handleLinkApprovalResponse(LinkApprovalResponse::allow, "zotero://x", suite.get(), open);
    handleLinkApprovalResponse(LinkApprovalResponse::cancel, "zotero://x", suite.get(), open);
    // Two responses give one open: allow opens the link and cancel does not.
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(suite->dictionaryRepresentation(), nlohmann::json::object());
}

TEST(LinkApproval, BlockedSchemesAndMissingSuitesAreNeverApproved)
{
    auto suite = platform::makeInMemoryDefaults();
    // These calls bypass the response handler, so the refusal has to happen in approveLinkScheme
    // or below it.
    approveLinkScheme("javascript:alert(1)", suite.get());
    approveLinkScheme("no-scheme-here", suite.get());
    EXPECT_EQ(suite->dictionaryRepresentation(), nlohmann::json::object());

    int opens = 0;
    // Without a store alwaysAllow still opens the link, but the choice cannot be kept and the
    // scheme goes on asking.
    handleLinkApprovalResponse(LinkApprovalResponse::alwaysAllow, "zotero://x", nullptr,
                               [&](std::string_view) { ++opens; });
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(linkSchemeDecision("zotero://x", nullptr), LinkSchemeDecision::ask);
    EXPECT_EQ(approvedLinkSchemeKey("zotero", nullptr), "Sorvane.approvedLinkSchemes.initial.zotero");
}

}  // namespace
}  // namespace sorvane::render
