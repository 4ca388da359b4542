#pragma once

#include "editor/core/EditSession.h"

#include "platform/concurrency/ManualMainLoop.h"

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorvane::editor::test {

/// An editor page whose text the test sets; replies come through the loop.
/// With `holdReplies` the test releases them one by one.
class FakeEditor final : public EditSessionEditorPort {
public:
    explicit FakeEditor(concurrency::MainLoop& main) : main_(main) {}

    void getMarkdown(std::function<void(std::optional<std::string>)> reply) override;
    void load(const std::string& markdown, const std::optional<std::filesystem::path>& folder) override;
    void replaceMarkdown(const std::string& markdown) override { text = markdown; }

    /// Releases the oldest held reply with the text the page had when asked.
    void answerOldest();

    std::optional<std::string> text;  ///< nothing: the page answers something else
    bool holdReplies = false;
    int reads = 0;
    std::vector<std::string> loads;
    std::deque<std::pair<std::function<void(std::optional<std::string>)>, std::optional<std::string>>> held;

private:
    concurrency::MainLoop& main_;
};

/// Files as a map from path to bytes.
class FakeDisk final : public EditSessionDiskPort {
public:
    platform::FileResult<std::string> read(const std::filesystem::path& file) override;
    bool exists(const std::filesystem::path& file) override;
    platform::FileStatus write(const std::filesystem::path& file, std::string_view bytes) override;

    std::map<std::filesystem::path, std::string> files;
    std::set<std::filesystem::path> unreadable;  ///< exist, but reading fails
    std::set<std::filesystem::path> refused;     ///< writes fail
    std::vector<std::pair<std::filesystem::path, std::string>> writes;
};

/// Records every dialog; the test answers them.
class FakePrompts final : public EditSessionPromptPort {
public:
    void presentAlert(EditSessionAlert alert, std::function<void(std::size_t)> answer) override {
        alerts.push_back(alert);
        alertAnswers.push_back(std::move(answer));
    }
    void presentSavePanel(EditSessionSavePanel panel,
                          std::function<void(std::optional<std::filesystem::path>)> answer) override {
        panels.push_back(panel);
        panelAnswers.push_back(std::move(answer));
    }
    void beep() override { ++beeps; }

    /// Answers the oldest open alert or panel.
    void answerAlert(std::size_t button);
    void answerPanel(std::optional<std::filesystem::path> file);
    std::size_t openDialogs() const { return alertAnswers.size() + panelAnswers.size(); }

    std::vector<EditSessionAlert> alerts;
    std::vector<EditSessionSavePanel> panels;
    std::deque<std::function<void(std::size_t)>> alertAnswers;
    std::deque<std::function<void(std::optional<std::filesystem::path>)>> panelAnswers;
    int beeps = 0;
};

/// The window: the split view shows the editor after enterEditMode and hides
/// it, one loop turn after the page's anchor reply, on exitEditMode.
class FakeWindow final : public EditSessionWindowPort {
public:
    FakeWindow(concurrency::MainLoop& main, FakeEditor& editor) : main_(main), editor_(editor) {}

    bool hasSplitView() override { return splitView; }
    bool isEditing() override { return editing; }
    EditSessionEditorPort* activeEditor() override { return editing ? &editor_ : nullptr; }
    EditSessionEditorPort& enterEditMode(const std::string& markdown, const std::optional<std::filesystem::path>&,
                                         bool) override;
    void exitEditMode(bool renderWanted, EditorExitSteps steps) override;
    void installEditorCallbacks(EditSessionEditorPort&, EditorCallbacks installed) override { callbacks = installed; }
    void detachEditorCallbacks() override { callbacks = {}; }

    void render(const std::string& markdown, const std::optional<std::filesystem::path>&) override {
        renders.push_back(markdown);
    }
    void setSubtitle(const std::string& text) override { subtitle = text; }
    void setEditButton(const EditButtonState& state) override { editButton = state; }
    void installFormattingBar() override { formattingBar = true; }
    void removeFormattingBar() override { formattingBar = false; }
    bool hasFormattingBar() override { return formattingBar; }
    LivePanels livePanels() override { return panels; }
    void refreshLiveMetadata(const LiveMetadata& metadata, const std::optional<std::filesystem::path>&) override;
    void storeInDocument(const std::string& markdown, const std::optional<std::filesystem::path>&) override {
        documentText = markdown;
    }
    void followRenamedFile(const std::filesystem::path& file) override { followed.push_back(file); }
    void setTitle(const std::string& text) override { title = text; }
    void updateDocumentURL(const std::filesystem::path& file, const std::string&) override { adopted.push_back(file); }
    void updateOpenItems() override { ++openItemUpdates; }
    void startFileWatcher(const std::filesystem::path& file) override { watched = file; }
    void addRecentDocument(const std::filesystem::path& file) override { recents.push_back(file); }

    /// Types into the editor: the page's text changes and it reports the change.
    void type(const std::string& newText);

    bool splitView = true;
    bool editing = false;
    int exits = 0;
    EditorCallbacks callbacks;
    std::vector<std::string> renders;
    std::string subtitle;
    EditButtonState editButton;
    bool formattingBar = false;
    LivePanels panels;
    std::vector<std::string> liveOutlines;  ///< the texts refreshes were computed from
    std::optional<std::string> documentText;
    std::vector<std::filesystem::path> followed;
    std::vector<std::filesystem::path> adopted;  ///< files the split view was told about
    std::string title;
    int openItemUpdates = 0;
    std::optional<std::filesystem::path> watched;
    std::vector<std::filesystem::path> recents;

private:
    concurrency::MainLoop& main_;
    FakeEditor& editor_;
};

/// The worker: jobs wait until the test runs them.
class FakeWorker final : public LiveRefreshWorker {
public:
    void submit(std::function<void()> job) override { jobs.push_back(std::move(job)); }
    void runAll();
    std::deque<std::function<void()>> jobs;
};

/// A session over the fakes, with a check of its invariants after every
/// step: each completion runs once and in request order, commits never
/// overlap, and between commits the autosave timer exists exactly when the
/// text is unsaved, the document has a file and the interval is not 0.
class EditSessionHarness {
public:
    inline static const std::filesystem::path kFile = "/docs/note.md";

    EditSessionHarness();

    /// Opens `text` from kFile (on the fake disk too) or untitled.
    void open(const std::string& text, bool withFile = true);
    /// Opens `text` from `file` (on the fake disk too).
    void openFile(const std::string& text, const std::filesystem::path& file);
    /// The editor opened, with its page answering the shown text.
    void enterEditor();
    void type(const std::string& text) { window.type(text); settle(); }

    /// A completion that records its result under the next number.
    EditSession::Completion completion();
    /// Runs the loop until idle and checks the invariants.
    void settle();
    void advance(std::chrono::milliseconds duration);
    void checkInvariants();

    /// Result of completion number `index`; nothing while it has not run.
    std::optional<bool> result(std::size_t index) const;

    concurrency::ManualMainLoop main;
    FakeEditor editor{main};
    FakeWindow window{main, editor};
    FakePrompts prompts;
    FakeDisk disk;
    FakeWorker worker;
    std::optional<std::chrono::seconds> interval = std::chrono::seconds(2);
    int builds = 0;

private:
    std::vector<std::optional<bool>> results_;
    std::vector<std::size_t> callOrder_;

public:
    // Last, so that completions it still holds find the results alive.
    std::unique_ptr<EditSession> session;
};

}  // namespace sorvane::editor::test
