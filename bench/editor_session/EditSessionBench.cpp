// One save of a 1 MiB document through EditSession and the real disk port
// (disk check and write; the editor answers at once), beside a plain
// writeFileAtomically of the same bytes.
#include "editor/core/EditSession.h"
#include "editor/core/EditSessionFileDisk.h"

#include "platform/concurrency/ManualMainLoop.h"
#include "platform/files/AtomicFile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace sorvane;
using namespace sorvane::editor;

// Repeats numbered lines until the text reaches 1 MiB. The variant letter fills 40 bytes of a line
// and nothing else depends on it, so two variants have equal length and line breaks and differ at
// the same offsets.
std::string makeDocument(char variant) {
    std::string text;
    for (int line = 0; text.size() < (1u << 20); ++line)
        text += "- [ ] item " + std::to_string(line) + " caf\u00e9 " + std::string(40, variant) + "\n";
    text.resize(1u << 20);
    return text;
}

// Holds the text in memory in place of a real editor. The benchmark sets the text directly, as if
// the user had typed it, and the session reads it back through getMarkdown.
class InstantEditor final : public EditSessionEditorPort {
public:
    explicit InstantEditor(concurrency::MainLoop& main) : main_(main) {}
    void getMarkdown(std::function<void(std::optional<std::string>)> reply) override {
        // The reply is posted, not called in place, so it arrives after getMarkdown has returned
        // and needs the main loop to run. The text is read when the job runs, and the job holds
        // this editor's address, so the editor must outlive the queue.
        main_.post(concurrency::MainJob([this, reply = std::move(reply)] { reply(text); }));
    }
    void load(const std::string& markdown, const std::optional<std::filesystem::path>&) override { text = markdown; }
    void replaceMarkdown(const std::string& markdown) override { text = markdown; }
    std::string text;

private:
    concurrency::MainLoop& main_;
};

// Keeps the one piece of window state the benchmark needs, whether editing is on, and drops the
// display calls, so that no drawing cost enters the timing.
class QuietWindow final : public EditSessionWindowPort {
public:
    explicit QuietWindow(InstantEditor& editor) : editor_(editor) {}
    bool hasSplitView() override { return true; }
    bool isEditing() override { return editing; }
    // Null outside edit mode, so that this answer and isEditing agree.
    EditSessionEditorPort* activeEditor() override { return editing ? &editor_ : nullptr; }
    EditSessionEditorPort& enterEditMode(const std::string& markdown, const std::optional<std::filesystem::path>&,
                                         bool) override {
        editing = true;
        editor_.text = markdown;
        return editor_;
    }
    // Runs the three exit steps at once and in order, with no animation between them; editing is
    // already false when the first one runs.
    void exitEditMode(bool, EditorExitSteps steps) override {
        editing = false;
        steps.render();
        steps.chrome();
        steps.final();
    }
    // Keeps the session's callbacks so that the benchmark can report a text change itself, as a
    // real editor would.
    void installEditorCallbacks(EditSessionEditorPort&, EditorCallbacks installed) override { callbacks = installed; }
    void detachEditorCallbacks() override { callbacks = {}; }
    void render(const std::string&, const std::optional<std::filesystem::path>&) override {}
    void setSubtitle(const std::string&) override {}
    void setEditButton(const EditButtonState&) override {}
    void installFormattingBar() override {}
    void removeFormattingBar() override {}
    bool hasFormattingBar() override { return false; }
    LivePanels livePanels() override { return {}; }
    void refreshLiveMetadata(const LiveMetadata&, const std::optional<std::filesystem::path>&) override {}
    void storeInDocument(const std::string&, const std::optional<std::filesystem::path>&) override {}
    void followRenamedFile(const std::filesystem::path&) override {}
    void setTitle(const std::string&) override {}
    void updateDocumentURL(const std::filesystem::path&, const std::string&) override {}
    void updateOpenItems() override {}
    void startFileWatcher(const std::filesystem::path&) override {}
    void addRecentDocument(const std::filesystem::path&) override {}

    bool editing = false;
    EditorCallbacks callbacks;

private:
    InstantEditor& editor_;
};

// Answers before the call returns, so a prompt cannot leave the session waiting for a user. The
// save panel's answer is no path.
class NoPrompts final : public EditSessionPromptPort {
public:
    void presentAlert(EditSessionAlert, std::function<void(std::size_t)> answer) override { answer(99); }
    void presentSavePanel(EditSessionSavePanel, std::function<void(std::optional<std::filesystem::path>)> a) override {
        a(std::nullopt);
    }
    void beep() override {}
};

class NoWorker final : public LiveRefreshWorker {
public:
    // Drops the job without running it, so live refresh work neither adds to the measured time nor
    // posts results back.
    void submit(std::function<void()>) override {}
};

// The process id keeps two runs at the same time from writing to one file.
std::filesystem::path benchFile(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()) + ".md");
}

// Argument 0: the two texts saved in turn differ on every line; 1: in one
// line in the middle, as after typing.
void BM_SessionSave(benchmark::State& state) {
    std::string texts[2] = {makeDocument('a'), makeDocument('b')};
    if (state.range(0) == 1) {
        texts[1] = texts[0];
        texts[1][texts[1].size() / 2] = '#';
    }
    const auto file = benchFile("sorvane-session-bench");
    // The file must hold the text the session is about to show, since a save checks the disk
    // before it writes.
    platform::writeFileAtomically(file, texts[0], 0644);
    concurrency::ManualMainLoop main;
    InstantEditor editor(main);
    QuietWindow window(editor);
    NoPrompts prompts;
    NoWorker worker;
    EditSessionFileDisk disk;
    // The session is built from the loop and the ports above, so it is declared after them and
    // destroyed before them.
    EditSession session({main, window, prompts, disk, worker, {}, [] { return std::optional<std::chrono::seconds>(); }});
    session.showDocument(texts[0], file);
    session.enterEditMode(false);
    // Runs what entering edit mode has queued, so that it is not charged to the first timed save.
    main.runUntilIdle();
    // Starts at 1 because texts[0] is already on disk; the first save thus has a real change to
    // write.
    int next = 1;
    for (auto _ : state) {
        editor.text = texts[next];
        window.callbacks.contentDidChange();
        bool saved = false;
        session.requestEditorCommit(false, [&](bool ok) { saved = ok; });
        // The editor's answer waits in this loop, so the commit cannot finish until it runs. The
        // callback refers to the local flag above and so has to run within this iteration.
        main.runUntilIdle();
        if (!saved) state.SkipWithError("the save failed");
        // Alternates 1, 0, 1, so that a save never repeats the text saved just before it.
        next = 1 - next;
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_SessionSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The baseline for the session benchmark: the same two texts and file mode, written in turn
// without session, editor or main loop. Its own file name keeps the two benchmarks apart.
void BM_PlainAtomicWrite(benchmark::State& state) {
    const std::string texts[2] = {makeDocument('a'), makeDocument('b')};
    const auto file = benchFile("sorvane-plain-bench");
    int next = 0;
    for (auto _ : state) {
        if (!platform::writeFileAtomically(file, texts[next], 0644)) state.SkipWithError("the write failed");
        next = 1 - next;
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_PlainAtomicWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
