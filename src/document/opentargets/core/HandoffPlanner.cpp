/*
 * Decides how a document is handed to an assistant application and returns that as a plan,
 * launching and opening nothing itself. The target's handoff string selects the branch, and each
 * branch fills in the plan fields its step needs. When a prompt or URL exceeds its limit, or no
 * branch matches, the plan is to copy the prompt and start the application. The document is read
 * only if a branch needs its text and the caller passed none.
 */
#include "document/opentargets/core/HandoffPlanner.h"

#include "document/opentargets/core/HandoffURLs.h"
#include "platform/files/FileReading.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"
#include "settings/opentargets/OpenTargetTables.h"

#include <utility>

namespace sorvane::document {
namespace {

// Only a regular file is read: a pipe or device put in the document's place
// would otherwise hold the hand-off until something wrote to it.
std::optional<std::string> readUtf8File(const std::filesystem::path& file)
{
    auto text = platform::readWholeFile(file);
    // Bytes that are not valid UTF-8 count as unreadable, which later leads to the path prompt.
    if (!text || !platform::isValidUtf8(text.value())) return std::nullopt;
    return std::move(text.value());
}

HandoffPlan clipboardPlan(const settings::LLMCandidate& app, std::string prompt)
{
    HandoffPlan plan;
    plan.step = HandoffPlan::Step::copyPromptAndLaunch;
    plan.application = app.appURL;
    plan.prompt = std::move(prompt);
    return plan;
}

}  // namespace

// An empty reader is replaced by the file reader above, so reader_ can be called without a test.
HandoffPlanner::HandoffPlanner(FileReader reader) : reader_(reader ? std::move(reader) : FileReader(readUtf8File)) {}

std::string HandoffPlanner::pathPrompt(const std::filesystem::path& document)
{
    return "Open this Markdown file and use it as the working context:\n" + document.string();
}

// The fence has four backticks so that an ordinary three-backtick code block inside the document
// does not close it.
std::string HandoffPlanner::documentPrompt(const std::filesystem::path& document, const std::string& markdown)
{
    std::string prompt =
        "Use this Markdown document as the working context.\n\nThe local path is included only as a reference. Do "
        "not rely on opening it to read the document contents.\n\nFile name: ";
    prompt += document.filename().string();
    prompt += "\nLocal path: ";
    prompt += document.string();
    prompt += "\n\nMarkdown content:\n````markdown\n";
    prompt += markdown;
    prompt += "\n````";
    return prompt;
}

std::string HandoffPlanner::llmDocumentPrompt(const std::filesystem::path& document,
                                              const std::optional<std::string>& currentMarkdown) const
{
    // The caller's text wins over the file even when it is empty: the file is then not read, and
    // the path prompt is used.
    std::optional<std::string> text = currentMarkdown ? currentMarkdown : reader_(document);
    if (!text || text->empty()) return pathPrompt(document);
    return documentPrompt(document, *text);
}

HandoffPlan HandoffPlanner::plan(const settings::LLMCandidate& app, const std::filesystem::path& document,
                                 const std::optional<std::string>& currentMarkdown) const
{
    // For /notes/a.md this is /notes; a bare file name gives an empty string.
    const std::string folder = document.parent_path().string();
    const std::string& handoff = app.target.handoff;
    if (handoff == settings::kCodexDesktopHandoff) {
        std::string prompt = pathPrompt(document);
        std::string url = codexHandoffURL(prompt, folder);
        // The limit applies to the bytes of the finished URL, not to the prompt; a URL of exactly
        // the limit is still opened.
        if (url.size() > kMaxHandoffURLBytes) return clipboardPlan(app, std::move(prompt));
        HandoffPlan plan;
        plan.step = HandoffPlan::Step::openURL;
        plan.application = app.appURL;
        plan.url = std::move(url);
        return plan;
    }
    if (handoff == settings::kClaudeCodeDesktopHandoff) {
        std::string prompt = llmDocumentPrompt(document, currentMarkdown);
        // Two limits in different units: first the prompt in graphemes, then the finished URL in
        // bytes. An e followed by a combining acute accent is one grapheme but three bytes of
        // UTF-8, so passing the first check says little about the second.
        if (platform::graphemeCount(prompt) > kHandoffPromptLimit) return clipboardPlan(app, std::move(prompt));
        std::string url = claudeHandoffURL(prompt, folder);
        if (url.size() > kMaxHandoffURLBytes) return clipboardPlan(app, std::move(prompt));
        HandoffPlan plan;
        plan.step = HandoffPlan::Step::launchThenOpenURL;
        plan.application = app.appURL;
        plan.url = std::move(url);
        // Goes with the steps that launch first and open afterwards; the openURL plan leaves this
        // field alone.
        plan.delay = kHandoffLaunchDelay;
        return plan;
    }
    // Hands over the document's path, so no prompt is built and currentMarkdown plays no part.
    if (handoff == settings::kChatGPTDocumentOpenHandoff) {
        HandoffPlan plan;
        plan.step = HandoffPlan::Step::launchThenOpenDocument;
        plan.application = app.appURL;
        plan.document = document;
        plan.delay = kHandoffLaunchDelay;
        return plan;
    }
    // A handoff string with no branch above gets the path prompt, without the document's text.
    return clipboardPlan(app, pathPrompt(document));
}

}  // namespace sorvane::document
