#pragma once

#include "editor/core/EditSession.h"
#include "editor/core/ImagePastePort.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::editor {

/// What image pasting works with. Every reference must outlive the session.
struct ImagePasteServices {
    EditSession& session;
    EditSessionWindowPort& window;
    EditSessionPromptPort& prompts;
    ImagePastePort& port;
};

/// Pictures in the editor of one document window. A paste without text
/// writes the clipboard's picture as the next numbered PNG of the
/// document's picture folder, puts a reference to it at the selection and
/// saves the document. A click on one of the document's own pictures offers
/// to rename it: the file moves within its folder, every reference to it
/// follows, and the file moves back when the text is not saved.
///
/// Main thread only. Nothing is kept between runs: the data, the selection
/// and the captured text travel in the port's answers, which do nothing
/// once the session is gone (except that a pasted file the page did not
/// take is still deleted) or the window shows another document.
class ImagePasteSession {
public:
    explicit ImagePasteSession(ImagePasteServices services);
    ~ImagePasteSession();
    ImagePasteSession(const ImagePasteSession&) = delete;
    ImagePasteSession& operator=(const ImagePasteSession&) = delete;

    /// The editor's paste report with the selection the picture replaces.
    /// Nothing unless the editor is open on a document with a file, and
    /// nothing when the clipboard offers no picture; a picture that cannot
    /// be read is reported. When the picture cannot be written, the user is
    /// asked once for the document's folder and the write tried again.
    /// A report that comes before the previous paste's reference is placed
    /// is dropped: its selection no longer matches the text.
    void pasteImageFromClipboard(std::int64_t from, std::int64_t to);
    /// The editor's rename request for the picture file `image`; ignored
    /// unless it is one of the shown document's own pictures. Waits for a
    /// running commit and goes on only when it succeeded. A refused name
    /// beeps and changes nothing.
    void handleImageRenameRequest(const std::filesystem::path& image);

private:
    template <class F>
    auto guarded(F function) {
        return [alive = std::weak_ptr<char>(alive_), function = std::move(function)](auto&&... args) mutable {
            if (alive.lock()) function(std::forward<decltype(args)>(args)...);
        };
    }
    bool stillShows(const std::filesystem::path& document) const;
    /// Writes the picture and asks the page to insert its reference; the
    /// message of what failed before the page was asked, else nothing.
    std::optional<std::string> insertPastedImage(const std::string& png, const std::filesystem::path& document,
                                                 std::int64_t from, std::int64_t to);
    void pastedImageInsertionDidFinish(bool success, const std::filesystem::path& image);
    void presentImageRenameAlert(const std::string& markdown, const std::filesystem::path& image,
                                 const std::filesystem::path& document);
    void renameImage(const std::filesystem::path& image, const std::string& name, const std::string& markdown,
                     const std::filesystem::path& document);
    void moveImageBack(const std::filesystem::path& from, const std::filesystem::path& to);

    ImagePasteServices services_;
    /// A paste is between its report and its reference's placing; the
    /// selection of any report made meanwhile predates that reference.
    bool pastePending_ = false;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace sorvane::editor
