// The hand-off's prompts, URLs and plans, and the run of a plan over a fake
// desktop and a manual clock.
#include "document/opentargets/core/HandoffPlanner.h"
#include "document/opentargets/core/HandoffRunner.h"
#include "document/opentargets/core/HandoffURLs.h"

#include "platform/concurrency/ManualClock.h"
#include "platform/text/Graphemes.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::document {
namespace {

using settings::LLMCandidate;
using Step = HandoffPlan::Step;

const LLMCandidate codex{{"codex", "Codex", {"com.openai.codex"}, "codexDesktop"}, "/apps/codex.desktop"};
const LLMCandidate claude{{"claude", "Claude", {"com.anthropic.claudefordesktop"}, "claudeCodeDesktop"},
                          "/apps/claude.desktop"};
const LLMCandidate chatgpt{{"chatgpt", "ChatGPT", {"com.openai.chat"}, "chatGPTDocumentOpen"}, "/apps/chat.desktop"};
const LLMCandidate copier{{"copy", "Copy", {}, "copyAndOpen"}, "/apps/copy.desktop"};
const std::filesystem::path document = "/home/me/notes/plan & ideas.md";

HandoffPlanner plannerReading(std::optional<std::string> fileText)
{
    return HandoffPlanner([fileText](const std::filesystem::path&) { return fileText; });
}

// The query of a URL as Python's urllib reads it: each name and its one
// value, which Python writes as a line "<name> <hex of the UTF-8 value>".
std::map<std::string, std::string> parsedQuery(const std::string& url)
{
    const auto run = test::runProgram(
        {"/usr/bin/python3", "-c",
         "import sys, urllib.parse as p\n"
         "for k, v in p.parse_qs(p.urlsplit(sys.argv[1]).query, keep_blank_values=True, strict_parsing=True).items():\n"
         "    assert len(v) == 1\n"
         "    print(k, v[0].encode('utf-8', 'surrogatepass').hex())\n",
         url},
        test::environmentWithout({}));
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> query;
    std::istringstream lines(run.out);
    std::string name, hex;
    while (lines >> name >> hex) {
        std::string value;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) value.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
        query[name] = value;
    }
    return query;
}

TEST(HandoffPrompts, AreByteExact)
{
    EXPECT_EQ(HandoffPlanner::pathPrompt(document),
              "Open this Markdown file and use it as the working context:\n/home/me/notes/plan & ideas.md");
    EXPECT_EQ(HandoffPlanner::documentPrompt(document, "# Plan\n\nText"),
              "Use this Markdown document as the working context.\n\n"
              "The local path is included only as a reference. Do not rely on opening it to read the document "
              "contents.\n\n"
              "File name: plan & ideas.md\n"
              "Local path: /home/me/notes/plan & ideas.md\n\n"
              "Markdown content:\n"
              "````markdown\n"
              "# Plan\n\nText\n"
              "````");
}

TEST(HandoffPrompts, WindowTextFileTextOrPath)
{
    // The window's text wins over the file's; an empty or unreadable text
    // gives the path prompt.
    EXPECT_EQ(plannerReading("on disk").llmDocumentPrompt(document, std::string("in window")),
              HandoffPlanner::documentPrompt(document, "in window"));
    EXPECT_EQ(plannerReading("on disk").llmDocumentPrompt(document, std::nullopt),
              HandoffPlanner::documentPrompt(document, "on disk"));
    EXPECT_EQ(plannerReading(std::nullopt).llmDocumentPrompt(document, std::nullopt),
              HandoffPlanner::pathPrompt(document));
    EXPECT_EQ(plannerReading("on disk").llmDocumentPrompt(document, std::string()), HandoffPlanner::pathPrompt(document));

    // The plain reader refuses text that is not UTF-8.
    test::TempDir folder;
    const auto bad = folder.path() / "bad.md";
    std::ofstream(bad) << "caf\xE9";
    EXPECT_EQ(HandoffPlanner().llmDocumentPrompt(bad, std::nullopt), HandoffPlanner::pathPrompt(bad));
    const auto good = folder.path() / "good.md";
    std::ofstream(good) << "caf\xC3\xA9";
    EXPECT_EQ(HandoffPlanner().llmDocumentPrompt(good, std::nullopt), HandoffPlanner::documentPrompt(good, "caf\xC3\xA9"));
}

// A named pipe put where the document was must not hold the hand-off until
// some program writes to it: the prompt falls back to the path.
TEST(HandoffPrompts, ANamedPipeInTheDocumentsPlaceGivesThePathPrompt)
{
    test::TempDir folder;
    const auto pipe = folder.path() / "pipe.md";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto prompt = std::async(std::launch::async, [&] { return HandoffPlanner().llmDocumentPrompt(pipe, std::nullopt); });
    const bool answered = prompt.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // A reader still waiting for a writer is let go, so the test can end.
    if (!answered) ::close(::open(pipe.c_str(), O_WRONLY));
    ASSERT_TRUE(answered) << "the hand-off waited for a writer";
    EXPECT_EQ(prompt.get(), HandoffPlanner::pathPrompt(pipe));
}

TEST(HandoffURLs, EscapeAllButUnreservedCharacters)
{
    EXPECT_EQ(percentEncodedQueryValue("a+b&c=d e/é~._-"), "a%2Bb%26c%3Dd%20e%2F%C3%A9~._-");
    EXPECT_EQ(claudeHandoffURL("x", "/f"), "claude://code/new?q=x&folder=%2Ff");
    EXPECT_EQ(codexHandoffURL("x", "/f"), "codex://new?prompt=x&path=%2Ff");
}

TEST(HandoffPlans, ByKind)
{
    const auto planner = plannerReading("# Plan");
    const auto codexPlan = planner.plan(codex, document, std::nullopt);
    EXPECT_EQ(codexPlan.step, Step::openURL);
    auto query = parsedQuery(codexPlan.url);
    EXPECT_EQ(query["prompt"], HandoffPlanner::pathPrompt(document));
    EXPECT_EQ(query["path"], "/home/me/notes");  // the folder, not the file

    const auto claudePlan = planner.plan(claude, document, std::string("a+b=c&d"));
    EXPECT_EQ(claudePlan.step, Step::launchThenOpenURL);
    EXPECT_EQ(claudePlan.delay, std::chrono::milliseconds(1250));
    EXPECT_EQ(claudePlan.application, claude.appURL);
    EXPECT_TRUE(claudePlan.url.starts_with("claude://code/new?q="));
    query = parsedQuery(claudePlan.url);
    EXPECT_EQ(query["q"], HandoffPlanner::documentPrompt(document, "a+b=c&d"));
    EXPECT_EQ(query["folder"], "/home/me/notes");
    // An empty document carries the path prompt in the URL.
    EXPECT_EQ(parsedQuery(planner.plan(claude, document, std::string()).url)["q"], HandoffPlanner::pathPrompt(document));

    EXPECT_EQ(planner.plan(chatgpt, document, std::nullopt),
              (HandoffPlan{Step::launchThenOpenDocument, chatgpt.appURL, "", "", document, std::chrono::milliseconds(1250)}));
    EXPECT_EQ(planner.plan(copier, document, std::nullopt),
              (HandoffPlan{Step::copyPromptAndLaunch, copier.appURL, "", HandoffPlanner::pathPrompt(document)}));
}

// Text that makes the whole claude prompt exactly `clusters` user-perceived
// characters long, built from `unit` (one cluster each) around a core of ZWJ
// emoji, combining marks and CRLF line ends.
std::string textForPromptOf(std::size_t clusters, const std::string& unit, bool withMixedCore)
{
    std::string core;
    if (withMixedCore) {
        for (int i = 0; i < 50; ++i) {
            core += "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB";  // woman technologist (ZWJ)
            core += "e\xCC\x81";                                      // e + combining acute
            core += "\r\n";
        }
    }
    std::string text = "x" + core;
    const std::size_t base = platform::graphemeCount(HandoffPlanner::documentPrompt(document, text));
    EXPECT_LE(base, clusters);
    for (std::size_t i = base; i < clusters; ++i) text += unit;
    EXPECT_EQ(platform::graphemeCount(HandoffPlanner::documentPrompt(document, text)), clusters);
    return text;
}

TEST(HandoffPlans, PromptLimitAndURLSize)
{
    const auto planner = plannerReading(std::nullopt);
    const auto exact = textForPromptOf(kHandoffPromptLimit, "a", true);
    const auto inURL = planner.plan(claude, document, exact);
    ASSERT_EQ(inURL.step, Step::launchThenOpenURL);
    EXPECT_EQ(parsedQuery(inURL.url)["q"], HandoffPlanner::documentPrompt(document, exact));

    const auto over = textForPromptOf(kHandoffPromptLimit + 1, "a", true);
    EXPECT_EQ(planner.plan(claude, document, over),
              (HandoffPlan{Step::copyPromptAndLaunch, claude.appURL, "", HandoffPlanner::documentPrompt(document, over)}));

    // 12000 CJK characters encode to over 64 KiB: the clipboard way, though
    // the count alone would allow the URL.
    const auto cjk = textForPromptOf(kHandoffPromptLimit, "\xE4\xB8\xAD", false);
    EXPECT_GT(claudeHandoffURL(HandoffPlanner::documentPrompt(document, cjk), "/home/me/notes").size(),
              kMaxHandoffURLBytes);
    const auto cjkPlan = planner.plan(claude, document, cjk);
    EXPECT_EQ(cjkPlan.step, Step::copyPromptAndLaunch);
    EXPECT_EQ(cjkPlan.prompt, HandoffPlanner::documentPrompt(document, cjk));

    // A codex URL over the size takes the clipboard too.
    const std::filesystem::path deep = "/" + std::string(70000, 'd') + "/a.md";
    EXPECT_EQ(planner.plan(codex, deep, std::nullopt).step, Step::copyPromptAndLaunch);
}

// A desktop that records what it was asked to do.
class RecordingSystem : public HandoffSystem {
public:
    std::vector<std::string> calls;
    bool launches = true;
    bool opens = true;

    void launchApplication(const std::filesystem::path& app, std::function<void(bool)> launched) override
    {
        calls.push_back("launch " + app.string());
        launched(launches);
    }
    void openURL(const std::string& url) override { calls.push_back("url " + url); }
    void openFile(const std::filesystem::path& file, const std::filesystem::path& app,
                  std::function<void(bool)> opened) override
    {
        calls.push_back("open " + file.string() + " with " + app.string());
        opened(opens);
    }
    void copyText(const std::string& text) override { calls.push_back("copy " + text); }
    void bell() override { calls.push_back("bell"); }
};

class HandoffRunnerTest : public testing::Test {
protected:
    std::shared_ptr<RecordingSystem> system = std::make_shared<RecordingSystem>();
    concurrency::ManualClock clock;
    HandoffRunner runner{{system, &clock, [](std::function<void()> step) { step(); }}};
    std::shared_ptr<int> window = std::make_shared<int>(0);
    using Calls = std::vector<std::string>;
};

TEST_F(HandoffRunnerTest, URLWaitsForTheDelayAfterTheLaunch)
{
    HandoffPlan plan{Step::launchThenOpenURL, "/apps/claude.desktop", "claude://code/new?q=y"};
    plan.delay = kHandoffLaunchDelay;
    runner.run(plan, window);
    EXPECT_EQ(system->calls, Calls{"launch /apps/claude.desktop"});
    window.reset();  // the URL goes even when the window has gone
    clock.advance(std::chrono::milliseconds(1249));
    EXPECT_EQ(system->calls.size(), 1u);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(system->calls, (Calls{"launch /apps/claude.desktop", "url claude://code/new?q=y"}));
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(system->calls.size(), 2u);
}

TEST_F(HandoffRunnerTest, DocumentOpensOnlyWhileTheWindowExists)
{
    HandoffPlan plan{Step::launchThenOpenDocument, "/apps/chat.desktop", "", "", "/n/a.md", kHandoffLaunchDelay};
    runner.run(plan, window);
    clock.advance(kHandoffLaunchDelay);
    EXPECT_EQ(system->calls, (Calls{"launch /apps/chat.desktop", "open /n/a.md with /apps/chat.desktop"}));

    system->calls.clear();
    runner.run(plan, window);
    window.reset();
    clock.advance(kHandoffLaunchDelay);
    EXPECT_EQ(system->calls, Calls{"launch /apps/chat.desktop"});
}

TEST_F(HandoffRunnerTest, FailuresRingTheBell)
{
    system->launches = false;
    runner.run({Step::launchThenOpenURL, "/apps/claude.desktop", "claude://x", "", {}, kHandoffLaunchDelay}, window);
    clock.advance(kHandoffLaunchDelay);
    EXPECT_EQ(system->calls, (Calls{"launch /apps/claude.desktop", "bell"}));

    system->calls.clear();
    system->launches = true;
    system->opens = false;
    runner.run({Step::launchThenOpenDocument, "/apps/chat.desktop", "", "", "/n/a.md", kHandoffLaunchDelay}, window);
    clock.advance(kHandoffLaunchDelay);
    EXPECT_EQ(system->calls.back(), "bell");

    // A launch for the clipboard way and an editor opening report nothing.
    system->calls.clear();
    system->launches = false;
    runner.run({Step::copyPromptAndLaunch, "/apps/claude.desktop", "", "prompt"}, window);
    runner.openDocumentInEditor("/n/a.md", "/apps/code.desktop");
    EXPECT_EQ(system->calls, (Calls{"copy prompt", "launch /apps/claude.desktop", "open /n/a.md with /apps/code.desktop"}));
}

}  // namespace
}  // namespace sorvane::document
