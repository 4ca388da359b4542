#pragma once

#include "document/opentargets/core/OpenTargetMenus.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::document {

/// What an external-editor item opens: a file, with an editor.
struct ContextOpenPayload {
    std::filesystem::path fileURL;
    std::filesystem::path appURL;
    bool operator==(const ContextOpenPayload&) const = default;
};

/// The two items a file's context menu appends: "Open with External Editor"
/// (the default editor; disabled without one) and "Open As" with one row per
/// editor, the default ticked, or the disabled "No editors available".
struct ExternalEditorMenu {
    struct Item {
        std::string title;
        std::string tooltip;
        std::filesystem::path application;
        bool checked = false;
        /// Absent for a disabled item.
        std::optional<ContextOpenPayload> payload;
        bool operator==(const Item&) const = default;
    };
    Item openWithExternalEditor;
    std::string openAsTitle;
    std::vector<Item> openAs;
    bool operator==(const ExternalEditorMenu&) const = default;
};

ExternalEditorMenu makeExternalEditorMenu(const std::filesystem::path& file,
                                          const std::vector<settings::EditorCandidate>& editors,
                                          const std::optional<settings::EditorCandidate>& defaultEditor,
                                          const ApplicationNamer& namer);

}  // namespace sorvane::document
