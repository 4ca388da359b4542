#pragma once

#include "settings/core/OpenTargets.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::document {

/// An application's name as menus and titles show it: the file manager's
/// name of its desktop file with every ".app" removed.
using ApplicationNamer = std::function<std::string(const std::filesystem::path& application)>;
std::string editorDisplayName(const ApplicationNamer& namer, const settings::EditorCandidate& editor);

/// "Open in %@" filled with an application's name.
std::string openInApplicationTitle(const std::string& name);

/// Two editors are the same when both have a desktop id and the ids are
/// equal; otherwise when their files are equal once links are resolved.
bool sameEditor(const settings::EditorCandidate& a, const settings::EditorCandidate& b);

/// One row of an open-target menu.
struct OpenTargetMenuRow {
    enum class Kind {
        /// Disabled title of a section.
        header,
        /// Disabled "nothing here" row.
        emptyState,
        separator,
        /// Picks an AI application by its target id.
        aiApp,
        /// Picks an editor.
        editor,
    };
    Kind kind = Kind::emptyState;
    std::string title;
    /// The application whose icon the row shows (AI apps and editors).
    std::filesystem::path application;
    bool checked = false;
    /// The target id of an AI-app row.
    std::string targetID;
    /// The editor of an editor row.
    std::optional<settings::EditorCandidate> editor;

    bool isEnabled() const { return kind == Kind::aiApp || kind == Kind::editor; }
    bool operator==(const OpenTargetMenuRow&) const = default;
};
using OpenTargetMenu = std::vector<OpenTargetMenuRow>;

/// The Open item's menu: "No document open" without a file, "No apps
/// available" without any application; else the "AI Apps" section, a
/// separator only when editors follow, and the "Editors" section. The rows
/// of `selection` are ticked.
OpenTargetMenu makeOpenActionsMenu(bool hasFile, const std::vector<settings::EditorCandidate>& editors,
                                   const std::vector<settings::LLMCandidate>& aiApps,
                                   const std::optional<settings::OpenActionSelection>& selection,
                                   const ApplicationNamer& namer);
/// The Open in LLM item's menu, the default AI app ticked.
OpenTargetMenu makeOpenInLLMMenu(bool hasFile, const std::vector<settings::LLMCandidate>& aiApps,
                                 const std::optional<settings::LLMCandidate>& defaultApp);
/// The Open With item's menu, the default editor ticked.
OpenTargetMenu makeOpenWithMenu(bool hasFile, const std::vector<settings::EditorCandidate>& editors,
                                const std::optional<settings::EditorCandidate>& defaultEditor,
                                const ApplicationNamer& namer);

/// The Open item's target from the stored kind ("editor" prefers the editor;
/// "llm", nothing or any other word prefers the AI app), falling back to the
/// other kind; none without either.
std::optional<settings::OpenActionSelection> preferredOpenAction(
    const std::optional<std::string>& storedKind, const std::optional<settings::EditorCandidate>& defaultEditor,
    const std::optional<settings::LLMCandidate>& defaultApp);

}  // namespace sorvane::document
