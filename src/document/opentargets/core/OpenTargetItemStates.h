#pragma once

#include "document/opentargets/core/OpenTargetMenus.h"

#include <filesystem>
#include <optional>
#include <string>

namespace sorvane::document {

/// The three open-target toolbar items.
enum class OpenTargetItemKind { openActions, openWith, openInLLM };

/// What an item shows after a refresh: its label, tooltip and image, the
/// image being the icon of `application` or, without one, the symbolic icon
/// `fallbackIconName`.
struct OpenTargetItemState {
    std::string label;
    std::string tooltip;
    std::optional<std::filesystem::path> application;
    std::string fallbackIconName;
    bool operator==(const OpenTargetItemState&) const = default;
};

/// The item's identifier in the toolbar ("OpenActions", "OpenWith", "OpenInLLM").
const char* openTargetItemIdentifier(OpenTargetItemKind kind);

/// Open With: "Open in <editor>" as label and tooltip with a default
/// editor, else "Open With" and "Open in another editor".
OpenTargetItemState openWithItemState(const std::optional<settings::EditorCandidate>& defaultEditor,
                                      const ApplicationNamer& namer);
/// Open in LLM: "Open in <app>" with a default AI app, else "Open in LLM"
/// and "Open document in an LLM app".
OpenTargetItemState openInLLMItemState(const std::optional<settings::LLMCandidate>& defaultApp);
/// Open: always labelled "Open"; the tooltip names the selection's
/// application, else "Open document in another app".
OpenTargetItemState openActionsItemState(const std::optional<settings::OpenActionSelection>& selection,
                                         const ApplicationNamer& namer);

/// The symbolic icons shown without an application.
inline constexpr const char* kEditorFallbackIconName = "document-edit-symbolic";
inline constexpr const char* kAIAppFallbackIconName = "starred-symbolic";

}  // namespace sorvane::document
