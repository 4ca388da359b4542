#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::editor {

/// What the clipboard gave when a picture was asked for.
struct ClipboardImage {
    enum class Kind {
        none,        ///< it offers no picture at all
        unreadable,  ///< it offers one, but reading or converting it failed
        png,         ///< `png` holds the picture as PNG data
    };

    Kind kind = Kind::none;
    std::string png;

    bool operator==(const ClipboardImage&) const = default;
};

/// The rename question, as data: a text field under the message, buttons in
/// order (the first renames).
struct ImageRenameAlert {
    std::string messageText;
    std::string informativeText;
    std::string name;  ///< the field's first text
    std::vector<std::string> buttons;

    bool operator==(const ImageRenameAlert&) const = default;
};

/// The window's side of pasting and renaming pictures. Each call answers
/// once, later, on the main loop; never from inside the call. Main thread.
class ImagePastePort {
public:
    virtual ~ImagePastePort() = default;

    virtual void readClipboardImage(std::function<void(ClipboardImage)> reply) = 0;
    /// Replaces the editor's text between `from` and `to` with `text`;
    /// `reply` gets whether the page took it.
    virtual void insertIntoEditor(const std::string& text, std::int64_t from, std::int64_t to,
                                  std::function<void(bool inserted)> reply) = 0;
    /// A folder chooser starting at `folder`; `answer` gets the chosen folder,
    /// or nothing when cancelled.
    virtual void presentFolderPanel(const std::filesystem::path& folder, const std::string& message,
                                    std::function<void(std::optional<std::filesystem::path>)> answer) = 0;
    /// `answer` gets the field's text when the first button was chosen,
    /// nothing otherwise.
    virtual void presentRenameAlert(ImageRenameAlert alert, std::function<void(std::optional<std::string>)> answer) = 0;
    /// The standard error alert over the window; nothing waits for it.
    virtual void presentError(const std::string& message) = 0;
};

}  // namespace sorvane::editor
