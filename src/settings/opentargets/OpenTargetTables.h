#pragma once

#include "settings/core/OpenTargets.h"

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::settings {

/// The application tables the catalog works from. Applications are named by
/// the bundle identifiers of their makers; `desktopIDs` maps each to the
/// desktop-file ids its Linux packages install, in order of preference (an
/// application with no Linux build maps to none and is never found).
struct OpenTargetTables {
    std::vector<LLMTarget> llmTargets;
    /// Accepted without looking at the types they open.
    std::vector<std::string> knownMarkdownEditorBundleIDs;
    /// Never offered.
    std::vector<std::string> excludedEditorBundleIDs;
    /// The default editor when none is stored: the first of these installed.
    std::vector<std::string> preferredEditorBundleIDs;
    std::vector<std::pair<std::string, std::vector<std::string>>> desktopIDs;

    /// The desktop-file ids of `bundleID`; empty when it has none.
    const std::vector<std::string>& desktopIDsOf(std::string_view bundleID) const;
    /// Whether the desktop-file id `desktopID` belongs to one of `bundleIDs`.
    bool matchesAny(std::string_view desktopID, const std::vector<std::string>& bundleIDs) const;

    /// The tables this program ships.
    static const OpenTargetTables& standard();
};

/// The hand-off kinds of the table's AI applications.
inline constexpr std::string_view kCodexDesktopHandoff = "codexDesktop";
inline constexpr std::string_view kClaudeCodeDesktopHandoff = "claudeCodeDesktop";
inline constexpr std::string_view kChatGPTDocumentOpenHandoff = "chatGPTDocumentOpen";
inline constexpr std::string_view kCopyAndOpenHandoff = "copyAndOpen";

/// Defaults keys of the chosen open target.
inline constexpr std::string_view kDefaultOpenActionKindKey = "Sorvane.defaultOpenActionKind";
inline constexpr std::string_view kDefaultEditorBundleIDKey = "Sorvane.defaultEditorBundleID";
inline constexpr std::string_view kDefaultEditorURLKey = "Sorvane.defaultEditorURL";
inline constexpr std::string_view kDefaultLLMTargetIDKey = "Sorvane.defaultLLMTargetID";

/// This program's own desktop-file id; never offered as an editor.
inline constexpr std::string_view kOwnDesktopID = "app.sorvane.Sorvane.desktop";

}  // namespace sorvane::settings
