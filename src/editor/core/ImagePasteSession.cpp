/*
 * Runs picture pasting and renaming as chains of callbacks between the window's port, the edit
 * session and the disk. In both chains the file is changed first and the text second, so a refused
 * insertion or a failed save has to undo the file step. The document's path travels along each
 * chain and is compared with the shown one after a wait, since the window may have moved on.
 * Callbacks hold only a weak copy of alive_, which tells them whether the session still exists.
 */
#include "editor/core/ImagePasteSession.h"

#include "editor/core/ImagePasteError.h"
#include "editor/core/ImagePasteTexts.h"
#include "editor/core/ImageRename.h"
#include "editor/core/PastedImageReference.h"

#include "platform/files/AtomicFile.h"
#include "preview/core/AssetURLs.h"
#include "preview/core/DocumentPictures.h"
#include "preview/core/ImageSourceRewrite.h"

#include <system_error>
#include <utility>

namespace sorvane::editor {
namespace {

// The error_code overload reports failure without throwing, so clean-up cannot hide the outcome
// being handled; a file that is already gone is no error either.
void removeQuietly(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace

ImagePasteSession::ImagePasteSession(ImagePasteServices services) : services_(services) {}

// Expires the weak copies held by waiting callbacks before any member is destroyed.
ImagePasteSession::~ImagePasteSession() { alive_.reset(); }

// Both paths are standardised first, so two spellings of one file can match. With no current file
// the answer is false.
bool ImagePasteSession::stillShows(const std::filesystem::path& document) const {
    const auto& shown = services_.session.currentFileURL();
    return shown && preview::standardizedFilePath(*shown) == preview::standardizedFilePath(document);
}

void ImagePasteSession::pasteImageFromClipboard(std::int64_t from, std::int64_t to) {
    // An untitled document has no folder for pictures: the paste is dropped.
    const auto& file = services_.session.currentFileURL();
    if (!services_.window.isEditing() || !file || !services_.window.activeEditor()) return;
    if (pastePending_) return;
    pastePending_ = true;
    // Kept by value, so the later answers can be checked against the document the paste began in.
    const std::filesystem::path document = *file;
    services_.port.readClipboardImage(guarded([this, document, from, to](ClipboardImage image) {
        // Each way out that asks for no insertion must clear pastePending_ itself, or later pastes
        // would be dropped.
        if (image.kind == ClipboardImage::Kind::none || !stillShows(document) || !services_.window.activeEditor()) {
            pastePending_ = false;
            return;
        }
        if (image.kind == ClipboardImage::Kind::unreadable) {
            pastePending_ = false;
            services_.port.presentError(imagePasteErrorMessage(ImagePasteError::noImage));
            return;
        }
        const auto failure = insertPastedImage(image.png, document, from, to);
        // On success the flag stays set: the page has been asked, and its reply ends the paste.
        if (!failure) return;
        // The folder panel is modal: no paste can be reported while it shows.
        pastePending_ = false;
        // Writing failed: the user may grant the document's folder, and the
        // write is tried once more; its failure is then shown.
        const auto folder = preview::standardizedFilePath(document.parent_path());
        // The picture data is moved only now, after the first attempt has read it, and lives in
        // the answer until the panel closes.
        auto answer = [this, png = std::move(image.png), document, folder, from,
                       to](std::optional<std::filesystem::path> chosen) {
            if (!chosen) return;
            if (preview::standardizedFilePath(*chosen) != folder) {
                services_.port.presentError(imagePasteErrorMessage(ImagePasteError::folderValidation));
                return;
            }
            if (!stillShows(document) || !services_.window.activeEditor()) return;
            if (auto failure = insertPastedImage(png, document, from, to)) services_.port.presentError(*failure);
        };
        services_.port.presentFolderPanel(folder, imagePasteFolderMessage(), guarded(std::move(answer)));
    }));
}

std::optional<std::string> ImagePasteSession::insertPastedImage(const std::string& png,
                                                                const std::filesystem::path& document,
                                                                std::int64_t from, std::int64_t to) {
    auto written = preview::writeDocumentPicture(png, document);
    if (!written) return written.error().message;
    const std::filesystem::path image = written.value();
    const auto reference = pastedImageReference(document, image);
    if (!reference) {
        // Without a reference nothing in the text could name the new file, so it is not left
        // behind.
        removeQuietly(image);
        return imagePasteErrorMessage(ImagePasteError::destination);
    }
    // A reply that is dropped unheard (the page went away) still ends the
    // paste, so later ones are taken again.
    std::shared_ptr<char> ending(new char, [alive = std::weak_ptr<char>(alive_), this](char* unused) {
        delete unused;
        if (alive.lock()) pastePending_ = false;
    });
    // guarded() does not fit here: it would skip the whole reply once the session is gone, and the
    // file the page refused would stay on disk.
    services_.port.insertIntoEditor(*reference, from, to,
                                    [alive = std::weak_ptr<char>(alive_), this, image, ending](bool inserted) {
                                        if (alive.lock()) {
                                            pastedImageInsertionDidFinish(inserted, image);
                                        } else if (!inserted) {
                                            removeQuietly(image);
                                        }
                                    });
    return std::nullopt;
}

void ImagePasteSession::pastedImageInsertionDidFinish(bool success, const std::filesystem::path& image) {
    pastePending_ = false;
    if (success) {
        services_.session.pastedImageInserted();
        return;
    }
    removeQuietly(image);
    services_.port.presentError(imagePasteErrorMessage(ImagePasteError::insertion));
}

void ImagePasteSession::handleImageRenameRequest(const std::filesystem::path& image) {
    auto& session = services_.session;
    if (session.isEditorCommitInFlight()) {
        // Starts again from the top after the commit, so the current file and any newer commit are
        // looked at afresh.
        session.requestEditorCommit(false, guarded([this, image](bool succeeded) {
            if (succeeded) handleImageRenameRequest(image);
        }));
        return;
    }
    const auto& file = session.currentFileURL();
    if (!file || !isDocumentPicture(image, *file)) return;
    const std::filesystem::path document = *file;
    // An open editor is asked for its text, which may be ahead of the session's copy; that copy
    // serves only when no editor is active.
    if (auto* editor = services_.window.activeEditor()) {
        editor->getMarkdown(guarded([this, image, document](std::optional<std::string> markdown) {
            if (markdown && stillShows(document)) presentImageRenameAlert(*markdown, image, document);
        }));
    } else if (const auto& markdown = session.currentMarkdown()) {
        presentImageRenameAlert(*markdown, image, document);
    }
}

void ImagePasteSession::presentImageRenameAlert(const std::string& markdown, const std::filesystem::path& image,
                                                const std::filesystem::path& document) {
    // The field shows the name without its extension: "photo.png" is offered as "photo".
    services_.port.presentRenameAlert(
        imageRenameAlert(image.stem().string()),
        guarded([this, markdown, image, document](std::optional<std::string> name) {
            if (name && stillShows(document)) renameImage(image, *name, markdown, document);
        }));
}

void ImagePasteSession::renameImage(const std::filesystem::path& image, const std::string& name,
                                    const std::string& markdown, const std::filesystem::path& document) {
    const auto plan = planImageRename(image, name, document);
    const auto rewritten =
        plan ? preview::replaceImageSource(markdown, plan->oldReference, plan->newReference) : std::nullopt;
    // Everything is decided before the disk is touched. A refused plan, a failed rewrite and a
    // text that would not change all end here with the file where it was.
    if (!rewritten || *rewritten == markdown) {
        services_.prompts.beep();
        return;
    }
    // The move never replaces: a file that took the name since the check
    // stays, and the rename is reported instead.
    if (auto moved = platform::renameNoReplace(image, plan->newImage); !moved) {
        services_.port.presentError(moved.error().message);
        return;
    }
    // In the callback the names run backwards, ready for the undo: after renaming a.png to b.png,
    // from is b.png and to is a.png.
    services_.session.commitRewrittenMarkdown(
        *rewritten, [alive = std::weak_ptr<char>(alive_), this, from = plan->newImage,
                     to = image](const EditorSaveOutcome& outcome) {
            if (outcome.kind == EditorSaveOutcome::Kind::saved) return;
            // The text on disk still names the old file, so the file goes back.
            if (alive.lock()) {
                moveImageBack(from, to);
            } else {
                // The port may be gone along with the session, so a failure here goes unreported.
                platform::renameNoReplace(from, to);
            }
        });
}

void ImagePasteSession::moveImageBack(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Moving back does not replace either: if another file has taken the old name meanwhile, both
    // files stay and the error is shown.
    if (auto moved = platform::renameNoReplace(from, to); !moved) services_.port.presentError(moved.error().message);
}

}  // namespace sorvane::editor
