/*
 * Drives an edit session without a real window, page, disk or worker thread. The fakes keep what
 * the session hands them in plain containers; page replies wait on a manually run main loop or
 * until the test releases them, and leaving an open editor takes two loop jobs. The harness wires
 * the fakes into one session and checks the commit and autosave rules whenever it runs the loop.
 * Expectations made before settling see the state with those jobs still pending.
 */
#include "EditSessionFakes.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace sorvane::editor::test {

// A held reply fixes the text at the time of asking, while a posted one reads `text` when its job
// runs and so sees typing done in between.
void FakeEditor::getMarkdown(std::function<void(std::optional<std::string>)> reply) {
    ++reads;
    if (holdReplies) {
        held.emplace_back(std::move(reply), text);
        return;
    }
    main_.post(concurrency::MainJob([this, reply = std::move(reply)] { reply(text); }));
}

void FakeEditor::load(const std::string& markdown, const std::optional<std::filesystem::path>&) {
    text = markdown;
    loads.push_back(markdown);
}

void FakeEditor::answerOldest() {
    ASSERT_FALSE(held.empty());
    auto [reply, answer] = std::move(held.front());
    // Removed before the call, so a reply that asks for the text again may append to `held`.
    held.pop_front();
    reply(answer);
}

platform::FileResult<std::string> FakeDisk::read(const std::filesystem::path& file) {
    if (unreadable.contains(file)) return platform::fileErrorFromErrno(EACCES, "read", file);
    auto found = files.find(file);
    if (found == files.end()) return platform::fileErrorFromErrno(ENOENT, "read", file);
    return found->second;
}

bool FakeDisk::exists(const std::filesystem::path& file) { return files.contains(file) || unreadable.contains(file); }

platform::FileStatus FakeDisk::write(const std::filesystem::path& file, std::string_view bytes) {
    // A refused write leaves the old bytes and adds nothing to `writes`; a successful one also
    // makes an unreadable path readable again.
    if (refused.contains(file)) return platform::fileErrorFromErrno(EACCES, "write", file);
    files[file] = std::string(bytes);
    unreadable.erase(file);
    writes.emplace_back(file, std::string(bytes));
    return {};
}

void FakePrompts::answerAlert(std::size_t button) {
    ASSERT_FALSE(alertAnswers.empty());
    auto answer = std::move(alertAnswers.front());
    alertAnswers.pop_front();
    answer(button);
}

void FakePrompts::answerPanel(std::optional<std::filesystem::path> file) {
    ASSERT_FALSE(panelAnswers.empty());
    auto answer = std::move(panelAnswers.front());
    panelAnswers.pop_front();
    answer(std::move(file));
}

EditSessionEditorPort& FakeWindow::enterEditMode(const std::string& markdown,
                                                 const std::optional<std::filesystem::path>& folder, bool) {
    editing = true;
    editor_.load(markdown, folder);
    return editor_;
}

// The steps are copied into the jobs because those outlive this call. While editing, `render` runs
// in the first job and `editing` turns false in the second, before `chrome` and `final`, so those
// two see the preview state; with no editor open everything runs at once.
void FakeWindow::exitEditMode(bool, EditorExitSteps steps) {
    ++exits;
    if (!editing) {
        steps.render();
        steps.chrome();
        steps.final();
        return;
    }
    // The page's anchor reply, then the reveal of the preview.
    main_.post(concurrency::MainJob([this, steps] {
        steps.render();
        main_.post(concurrency::MainJob([this, steps] {
            editing = false;
            steps.chrome();
            steps.final();
        }));
    }));
}

void FakeWindow::refreshLiveMetadata(const LiveMetadata& metadata, const std::optional<std::filesystem::path>&) {
    // Works because the harness builds its outline as a string; any other type would make
    // `any_cast` throw.
    liveOutlines.push_back(std::any_cast<std::string>(metadata.outline));
}

void FakeWindow::type(const std::string& newText) {
    editor_.text = newText;
    if (callbacks.contentDidChange) callbacks.contentDidChange();
}

void FakeWorker::runAll() {
    while (!jobs.empty()) {
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
    }
}

EditSessionHarness::EditSessionHarness() {
    // The interval is passed as a function that reads the member, so a test can change it after
    // the session exists.
    session = std::make_unique<EditSession>(EditSessionServices{
        main, window, prompts, disk, worker,
        [this](const std::string& markdown, const std::optional<std::filesystem::path>&, LivePanels) {
            ++builds;
            return LiveMetadata{markdown, {}};
        },
        [this] { return interval; }});
}

void EditSessionHarness::open(const std::string& text, bool withFile) {
    if (withFile) disk.files[kFile] = text;
    session->showDocument(text, withFile ? std::optional(kFile) : std::nullopt);
    settle();
}

void EditSessionHarness::openFile(const std::string& text, const std::filesystem::path& file) {
    disk.files[file] = text;
    session->showDocument(text, file);
    settle();
}

void EditSessionHarness::enterEditor() {
    session->enterEditMode(false);
    settle();
}

EditSession::Completion EditSessionHarness::completion() {
    const std::size_t index = results_.size();
    results_.emplace_back();
    return [this, index](bool succeeded) {
        EXPECT_FALSE(results_[index].has_value()) << "completion " << index << " ran twice";
        results_[index] = succeeded;
        // Numbers are given out on request, so with 1 already run a late 0 fails: 1 is not less
        // than 0.
        if (!callOrder_.empty()) EXPECT_LT(callOrder_.back(), index) << "completions out of order";
        callOrder_.push_back(index);
    };
}

std::optional<bool> EditSessionHarness::result(std::size_t index) const {
    return index < results_.size() ? results_[index] : std::nullopt;
}

void EditSessionHarness::settle() {
    main.runUntilIdle();
    checkInvariants();
}

void EditSessionHarness::advance(std::chrono::milliseconds duration) {
    main.advance(duration);
    checkInvariants();
}

void EditSessionHarness::checkInvariants() {
    const auto stats = session->commitStatistics();
    EXPECT_LE(stats.mostAtOnce, 1u) << "two commits in flight";
    // Comparing starts with finishes catches a commit that ended without being counted, which the
    // in-flight flag alone would hide.
    EXPECT_EQ(stats.started - stats.finished, session->isEditorCommitInFlight() ? 1u : 0u);
    if (!session->isEditorCommitInFlight()) {
        const bool due = session->hasUnsavedEditorChanges() && session->currentFileURL() && interval.has_value();
        EXPECT_EQ(session->hasAutoSaveTimer(), due) << "autosave timer out of step with the unsaved flag";
    }
}

}  // namespace sorvane::editor::test
