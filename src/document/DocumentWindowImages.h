#pragma once

#include "editor/core/ImagePasteSession.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace sorvane::document {

class DocumentWindowController;

/// Pictures pasted into and renamed from a document window's editor: the
/// window's side of the image paste session. The clipboard is the window's
/// display clipboard ("image/png" as given, any other picture decoded and
/// saved as PNG); the questions are modal dialogs over the window. Main thread.
class DocumentWindowImages final : public editor::ImagePastePort {
public:
    DocumentWindowImages(DocumentWindowController& window, editor::EditSession& session,
                         editor::EditSessionWindowPort& windowPort, editor::EditSessionPromptPort& prompts);
    ~DocumentWindowImages() override;

    /// The editor's paste report without text.
    void pasteImageFromClipboard(std::int64_t from, std::int64_t to) { images_.pasteImageFromClipboard(from, to); }
    /// The editor's click on a picture.
    void handleImageRenameRequest(const std::filesystem::path& image) { images_.handleImageRenameRequest(image); }

    // ---- ImagePastePort -----------------------------------------------------

    void readClipboardImage(std::function<void(editor::ClipboardImage)> reply) override;
    void insertIntoEditor(const std::string& text, std::int64_t from, std::int64_t to,
                          std::function<void(bool)> reply) override;
    void presentFolderPanel(const std::filesystem::path& folder, const std::string& message,
                            std::function<void(std::optional<std::filesystem::path>)> answer) override;
    void presentRenameAlert(editor::ImageRenameAlert alert,
                            std::function<void(std::optional<std::string>)> answer) override;
    void presentError(const std::string& message) override;

private:
    /// Runs `job` on a later main-loop turn while this object lives.
    void later(std::function<void()> job);
    /// Asks the editor page to put `text` between `from` and `to`.
    void insertNow(const std::string& text, std::int64_t from, std::int64_t to, std::function<void(bool)> reply);

    DocumentWindowController& window_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    editor::ImagePasteSession images_;
};

}  // namespace sorvane::document
