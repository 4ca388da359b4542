#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace sorvane::editor {

/// The editor page of a window. An editor lives as long as its window (the
/// window creates it on first use and keeps it), so the session may hold a
/// plain pointer to it. Main thread.
class EditSessionEditorPort {
public:
    virtual ~EditSessionEditorPort() = default;

    /// Asks the page for its whole text; `reply` runs later on the main loop,
    /// once, with nothing when the page answered anything but a string.
    virtual void getMarkdown(std::function<void(std::optional<std::string>)> reply) = 0;
    /// getMarkdown for leaving the editor; a page may answer it more cheaply
    /// (a text unchanged since the host put it there need not cross again).
    virtual void getMarkdownForExit(std::function<void(std::optional<std::string>)> reply) {
        getMarkdown(std::move(reply));
    }
    /// Shows `markdown`; images resolve against `assetFolder` (none: untitled).
    virtual void load(const std::string& markdown, const std::optional<std::filesystem::path>& assetFolder) = 0;
    /// Replaces the page's text in place, keeping the view.
    virtual void replaceMarkdown(const std::string& markdown) = 0;
};

}  // namespace sorvane::editor
