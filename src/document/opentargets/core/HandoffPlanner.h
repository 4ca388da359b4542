#pragma once

#include "settings/core/OpenTargets.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace sorvane::document {

/// How a document reaches an AI application.
struct HandoffPlan {
    enum class Step {
        /// Open `url` at once.
        openURL,
        /// Launch `application`, then open `url` after `delay`.
        launchThenOpenURL,
        /// Put `prompt` on the clipboard and launch `application`.
        copyPromptAndLaunch,
        /// Launch `application`, then open `document` with it after `delay`
        /// while the window still exists.
        launchThenOpenDocument,
    };
    Step step = Step::copyPromptAndLaunch;
    std::filesystem::path application;
    std::string url;
    std::string prompt;
    std::filesystem::path document;
    std::chrono::milliseconds delay{0};
    bool operator==(const HandoffPlan&) const = default;
};

/// Longest prompt, in user-perceived characters over the whole prompt, that
/// travels inside a claude URL.
inline constexpr std::size_t kHandoffPromptLimit = 12000;
/// Longest hand-off URL, in bytes. The URL reaches the handler as one
/// program argument, and Linux refuses an argument above 128 KiB
/// (MAX_ARG_STRLEN), which 12000 encoded CJK or emoji characters reach; a
/// longer URL takes the clipboard way instead.
inline constexpr std::size_t kMaxHandoffURLBytes = 64 * 1024;
/// Wait between an AI application's launch and sending it the URL or file.
inline constexpr std::chrono::milliseconds kHandoffLaunchDelay{1250};

/// The prompts and the plan of a hand-off. Display-free; a target never
/// counts as running, as this desktop cannot be asked which applications run.
class HandoffPlanner {
public:
    /// Reads a document file as UTF-8 text; none when it cannot.
    using FileReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;

    /// `reader` defaults to a plain read that refuses text not in UTF-8.
    explicit HandoffPlanner(FileReader reader = {});

    /// "Open this Markdown file and use it as the working context:\n<path>".
    static std::string pathPrompt(const std::filesystem::path& document);
    /// The document prompt: the file's name and path, then its text in a
    /// four-backtick markdown fence.
    static std::string documentPrompt(const std::filesystem::path& document, const std::string& markdown);
    /// The document prompt of the window's text (or, without one, the
    /// file's); the path prompt when neither can be had or the text is empty.
    std::string llmDocumentPrompt(const std::filesystem::path& document,
                                  const std::optional<std::string>& currentMarkdown) const;

    /// How `document` (with the window's `currentMarkdown`) reaches `app`.
    HandoffPlan plan(const settings::LLMCandidate& app, const std::filesystem::path& document,
                     const std::optional<std::string>& currentMarkdown) const;

private:
    FileReader reader_;
};

}  // namespace sorvane::document
