#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sorvane::settings {

/// One AI application of the built-in table.
struct LLMTarget {
    std::string id;
    std::string title;
    std::vector<std::string> bundleIDs;
    std::string handoff;
    bool operator==(const LLMTarget&) const = default;
};

/// An installed AI application.
struct LLMCandidate {
    LLMTarget target;
    std::filesystem::path appURL;
    bool operator==(const LLMCandidate&) const = default;
};

/// An installed application able to edit Markdown; `bundleID` is its
/// desktop-file id when it has one.
struct EditorCandidate {
    std::filesystem::path url;
    std::optional<std::string> bundleID;
    bool operator==(const EditorCandidate&) const = default;
};

using OpenActionSelection = std::variant<EditorCandidate, LLMCandidate>;

/// Two AI applications match by target id; two editors by bundle id when both
/// have one, else by resolved path; an AI application never matches an editor.
bool sameOpenAction(const OpenActionSelection& a, const OpenActionSelection& b);

/// A path with symbolic links resolved and `.`/`..` removed, as far as it exists.
std::filesystem::path resolvedPath(const std::filesystem::path& path);

/// One row of the open-target picker.
struct OpenTargetChoice {
    std::string id;
    std::string title;
    std::string iconName;
    bool isAIApp = false;
    OpenActionSelection selection;
    bool operator==(const OpenTargetChoice&) const = default;
};

/// The installed applications a document can be opened with, and the stored
/// default among them.
class OpenTargetCatalog {
public:
    virtual ~OpenTargetCatalog() = default;
    virtual std::vector<LLMCandidate> installedLLMCandidates() const = 0;
    virtual std::vector<EditorCandidate> markdownEditorCandidates() const = 0;
    virtual std::optional<LLMCandidate> defaultLLMCandidate(const std::vector<LLMCandidate>& candidates) const = 0;
    virtual std::optional<EditorCandidate> defaultEditorCandidate(const std::vector<EditorCandidate>& candidates) const = 0;
    virtual void saveDefaultEditor(const EditorCandidate& editor) = 0;
    virtual void saveDefaultLLMCandidate(const LLMCandidate& candidate) = 0;
    /// The file manager's name of an application file.
    virtual std::string displayName(const std::filesystem::path& application) const = 0;
    virtual std::string iconName(const std::filesystem::path& application) const = 0;
};

/// The picker rows: AI applications first, then editors, each in list order.
std::vector<OpenTargetChoice> makeOpenTargetChoices(const OpenTargetCatalog& catalog,
                                                    const std::vector<LLMCandidate>& aiApps,
                                                    const std::vector<EditorCandidate>& editors);

}  // namespace sorvane::settings
