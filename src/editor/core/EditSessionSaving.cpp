/*
 * Carries a save from the check of the file on disk, through any question to the user, to one
 * outcome: saved, not saved, or reloaded from disk. An unchanged file is written at once, while a
 * missing, unreadable or changed one raises an alert first, and a refused write leads to a save
 * panel. Answers arrive later on the main loop, so those about an existing file first check that
 * it is still the session's current one. The last methods bring the session and the preview in
 * line with an outcome.
 */
#include "editor/core/EditSession.h"

#include "editor/core/EditSessionTexts.h"
#include "editor/core/EditorDiskCheck.h"

#include "app/core/FileUrls.h"
#include "platform/text/Utf8.h"

#include <string_view>
#include <utility>

namespace sorvane::editor {

EditorDiskState EditSession::diskState(const std::optional<std::string>& baseline) const {
    return editorDiskState(services_.disk, currentFileURL_, baseline);
}

void EditSession::saveMarkdown(const std::string& markdown, const EditorDiskState& state, OutcomeHandler done) {
    if (!currentFileURL_) {
        done(EditorSaveOutcome::notSaved());
        return;
    }
    // An automatic save never asks: anything but an unchanged file ends it.
    if (performingAutomaticSave_ && state.kind != EditorDiskState::Kind::unchanged) {
        done(EditorSaveOutcome::notSaved());
        return;
    }
    const std::filesystem::path file = *currentFileURL_;
    // The mark is not part of the text; the bytes written over a file that
    // begins with one begin with it too.
    std::string marked;
    if (state.byteOrderMark) marked = std::string(platform::kUtf8ByteOrderMark) + markdown;
    // Refers to a local or to the parameter, so the methods called below copy the text into their
    // answers before this one returns.
    const std::string& bytes = state.byteOrderMark ? marked : markdown;
    switch (state.kind) {
    case EditorDiskState::Kind::removed:
    case EditorDiskState::Kind::unreadable:
        presentUnavailableFileAlert(state.kind, bytes, file, std::move(done));
        return;
    case EditorDiskState::Kind::changed:
        presentExternalEditConflict(bytes, state.diskText, file, std::move(done));
        return;
    case EditorDiskState::Kind::unchanged:
        writeMarkdownRequestingPermission(bytes, file, std::move(done));
        return;
    }
}

// Tries the write first and asks only after it fails. An automatic save ends at the failure
// instead of opening a panel.
void EditSession::writeMarkdownRequestingPermission(const std::string& markdown, const std::filesystem::path& file,
                                                    OutcomeHandler done) {
    if (!isStillCurrent(file)) {
        done(EditorSaveOutcome::notSaved());
        return;
    }
    if (services_.disk.write(file, markdown)) {
        done(EditorSaveOutcome::saved());
        return;
    }
    if (performingAutomaticSave_) {
        done(EditorSaveOutcome::notSaved());
        return;
    }
    auto answer = [this, markdown, file, done](std::optional<std::filesystem::path> chosen) {
        // The write to the chosen place is tried once; a second failure ends as not saved, without
        // another panel.
        if (!chosen || !isStillCurrent(file) || !services_.disk.write(*chosen, markdown)) {
            done(EditorSaveOutcome::notSaved());
            return;
        }
        if (app::standardizedFileURL(*chosen) != app::standardizedFileURL(file)) {
            currentFileURL_ = *chosen;
            services_.window.followRenamedFile(*chosen);
        }
        done(EditorSaveOutcome::saved());
    };
    services_.prompts.presentSavePanel(permissionSavePanel(file), guarded(std::move(answer)));
}

void EditSession::presentUnavailableFileAlert(EditorDiskState::Kind state, const std::string& markdown,
                                              const std::filesystem::path& file, OutcomeHandler done) {
    auto answer = [this, markdown, file, done](std::size_t button) {
        // Button 0 is the one that writes, as ordered in unavailableFileAlert. Any other index,
        // including one for a closed alert, counts as cancelling.
        if (button == 0 && isStillCurrent(file)) {
            // The watch ended with the file that went away; the one written
            // now must be watched again, or the window never sees another
            // program change it.
            writeMarkdownRequestingPermission(markdown, file, [this, file, done](EditorSaveOutcome outcome) {
                // Checked again because the write may have gone through the permission panel and
                // moved the document, and then the old path must not be watched.
                if (outcome.kind == EditorSaveOutcome::Kind::saved && isStillCurrent(file))
                    services_.window.startFileWatcher(file);
                done(std::move(outcome));
            });
        } else {
            done(EditorSaveOutcome::notSaved());
        }
    };
    services_.prompts.presentAlert(unavailableFileAlert(state), guarded(std::move(answer)));
}

void EditSession::presentExternalEditConflict(const std::string& markdown, const std::string& diskMarkdown,
                                              const std::filesystem::path& file, OutcomeHandler done) {
    // The indexes follow the button order in externalEditAlert: 0 keeps the user's text, 1
    // reloads, anything else cancels. Changing one order means changing the other.
    auto answer = [this, markdown, diskMarkdown, file, done](std::size_t button) {
        if (!isStillCurrent(file)) {
            done(EditorSaveOutcome::notSaved());
        } else if (button == 0) {
            writeMarkdownRequestingPermission(markdown, file, done);
        } else if (button == 1) {
            // The newest text on disk, in case it changed again meanwhile.
            std::optional<std::string> fresh;
            if (auto bytes = services_.disk.read(file)) fresh = decodeEditorText(std::move(bytes.value()));
            // If nothing can be read now, the disk text found when the conflict was raised is used
            // instead.
            done(EditorSaveOutcome::reloaded(fresh ? std::move(*fresh) : diskMarkdown));
        } else {
            done(EditorSaveOutcome::notSaved());
        }
    };
    services_.prompts.presentAlert(externalEditAlert(file), guarded(std::move(answer)));
}

void EditSession::presentNewFileSavePanel(const std::string& markdown, OutcomeHandler done) {
    auto answer = [this, markdown, done](std::optional<std::filesystem::path> chosen) {
        // The file is written before any state changes, so a cancelled panel or a failed write
        // leaves the document without a file, as it was.
        if (!chosen || !services_.disk.write(*chosen, markdown)) {
            done(EditorSaveOutcome::notSaved());
            return;
        }
        auto& window = services_.window;
        // Set before the calls below, which pass it on, and the outcome is reported last, so its
        // handler finds the session already on the new file.
        currentFileURL_ = *chosen;
        window.setTitle(chosen->filename().string());
        window.storeInDocument(markdown, currentFileURL_);
        window.updateDocumentURL(*chosen, markdown);
        clearAutoSaveFeedback();
        window.updateOpenItems();
        updateEditButton();
        window.startFileWatcher(*chosen);
        window.addRecentDocument(*chosen);
        done(EditorSaveOutcome::saved());
    };
    services_.prompts.presentSavePanel(newFileSavePanel(), guarded(std::move(answer)));
}

// A save that failed leaves currentMarkdown_ alone and renders it again, so the preview shows the
// old text. Otherwise the text now on disk, the user's or the reloaded one, becomes current and
// any draft and baseline are dropped.
void EditSession::applyCheckboxSaveOutcome(const EditorSaveOutcome& outcome, const std::string& markdown) {
    if (outcome.kind == EditorSaveOutcome::Kind::notSaved) {
        if (currentFileURL_) rerenderCurrentMarkdown();
        return;
    }
    const std::string text = outcome.kind == EditorSaveOutcome::Kind::reloaded ? outcome.diskText : markdown;
    draft_.reset();
    baseline_.reset();
    revision_ = 0;
    clearUnsavedEditorChanges();
    currentMarkdown_ = text;
    services_.window.storeInDocument(text, currentFileURL_);
    services_.window.render(text, currentFileURL_);
}

// Does nothing without both a text and a file, so an untitled document is not rendered from here.
void EditSession::rerenderCurrentMarkdown() {
    if (!currentMarkdown_ || !currentFileURL_) return;
    services_.window.render(*currentMarkdown_, currentFileURL_);
}

}  // namespace sorvane::editor
