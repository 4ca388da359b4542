// The program's workspace state with the desktop ports of a workspace
// window: its folder chooser and the display's clipboard, read back by xclip
// as another X client.

#include "workspace/state/ApplicationWorkspaceState.h"
#include "workspace/ui/adapters/GdkPasteboard.h"
#include "workspace/ui/adapters/GtkFolderPicker.h"

#include "support/MainContextPump.h"
#include "support/TempDir.h"
#include "support/WindowPicture.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using sorvane::test::pumpUntil;
constexpr auto kWait = std::chrono::seconds(30);

const std::string kChooserMessage =
    "选择要阅读的资料文件夹。文件保留在原处；除云端同步与收藏导入外，应用只读取；概述与索引仅保存在本机应用目录。";

// The chooser's own window: the one visible toplevel that is not `except`.
GtkWidget* chooserWindow(GtkWidget* except)
{
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, index));
        g_object_unref(window);
        if (window != except && gtk_widget_get_visible(window)) return window;
    }
    return nullptr;
}

// A workspace window and the program's state with that window's ports, in a
// private home.
class WorkspaceStateWithPorts : public testing::Test {
protected:
    WorkspaceStateWithPorts()
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const fs::path folder = home.path() / name;
            fs::create_directories(folder);
            ::setenv(name, folder.c_str(), 1);
        }
        window.set_default_size(640, 420);
        window.present();
        picker->setParent(&window);
        ApplicationWorkspaceStateOptions options;
        options.folderPicker = picker;
        options.pasteboard = std::make_shared<GdkPasteboard>(window.get_display());
        options.defaults = platform::makeInMemoryDefaults();
        made = createApplicationWorkspaceState(main, std::move(options));
    }
    ~WorkspaceStateWithPorts() override
    {
        auto& state = *made.state;
        EXPECT_TRUE(pumpUntil(nullptr, [&] { return state.libraryPhase.get().kind != LibraryPhase::Case::scanning; }, kWait));
        state.tearDownIndexes();
        state.syncStatusTask.cancel();
        EXPECT_TRUE(pumpUntil(nullptr, [&] {
            return !state.hasRunningTask() && !state.indexProgressTask.isRunning() && !state.syncStatusTask.isRunning();
        }, kWait));
        made = {};
        sorvane::test::pumpFor(nullptr, std::chrono::milliseconds(20));
    }

    WorkspaceState& state() { return *made.state; }

    sorvane::test::TempDir home{"workspace-state-ports"};
    concurrency::GLibMainLoop main;
    Gtk::Window window;
    std::shared_ptr<GtkFolderPicker> picker = std::make_shared<GtkFolderPicker>();
    ApplicationWorkspaceState made;
};

TEST_F(WorkspaceStateWithPorts, ChoosingTheLibraryFolderOpensItAndCancellingChangesNothing)
{
    const fs::path library = home.path() / "资料库";
    fs::create_directories(library);
    std::ofstream(library / "a.md") << "# A\n";
    auto& s = state();

    // Cancelled: nothing changes.
    s.route.set(WorkspaceRoute::search);
    s.query.set("先前的查询");
    const auto generation = s.librarySessionGeneration;
    s.chooseLibraryFolder();
    ASSERT_TRUE(picker->chooser());
    const auto chooser = picker->chooser();
    EXPECT_EQ(chooser->get_action(), Gtk::FileChooser::Action::SELECT_FOLDER);
    EXPECT_EQ(std::string(chooser->get_accept_label()), "打开文件夹");
    EXPECT_EQ(std::string(chooser->get_title()), kChooserMessage);
    EXPECT_FALSE(chooser->get_modal());
    EXPECT_EQ(chooser->get_transient_for(), &window);
    GtkWidget* shown = nullptr;
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return (shown = chooserWindow(GTK_WIDGET(window.gobj()))) != nullptr; }, kWait));
    ASSERT_TRUE(pumpUntil(nullptr, [&] {
        GdkTexture* drawn = sorvane::test::drawWindow(shown);
        if (drawn) g_object_unref(drawn);
        return drawn != nullptr;
    }, kWait));
    EXPECT_TRUE(sorvane::test::saveWindowPicture(shown, "workspace-state-folder-chooser.png"));
    g_signal_emit_by_name(chooser->gobj(), "response", GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return !picker->chooser(); }, kWait));
    // What the answer queued on the state's loop has run: one more job,
    // queued behind it, has.
    auto ran = std::make_shared<bool>(false);
    main.post(concurrency::MainJob([ran] { *ran = true; }));
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return *ran; }, kWait));
    sorvane::test::drainMainContext();
    EXPECT_EQ(s.route.get(), WorkspaceRoute::search);
    EXPECT_EQ(s.query.get(), "先前的查询");
    EXPECT_EQ(s.librarySessionGeneration, generation);
    EXPECT_TRUE(s.usingSample.get());
    EXPECT_EQ(s.libraryPhase.get().kind, LibraryPhase::Case::idle);

    // Answered with a folder: the open-folder steps run.
    s.chooseLibraryFolder();
    ASSERT_TRUE(picker->chooser());
    picker->chooser()->set_current_folder(Gio::File::create_for_path(library.string()));
    ASSERT_TRUE(pumpUntil(nullptr, [&] {
        auto current = picker->chooser()->get_current_folder();
        return current && current->get_path() == library.string();
    }, kWait));
    g_signal_emit_by_name(picker->chooser()->gobj(), "response", GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return s.librarySessionGeneration != generation; }, kWait));
    EXPECT_EQ(s.librarySessionGeneration, generation + 1);
    EXPECT_EQ(s.route.get(), WorkspaceRoute::guide);
    EXPECT_EQ(s.query.get(), "");
    EXPECT_TRUE(s.libraryPhase.get().kind == LibraryPhase::Case::scanning || s.libraryTree.get());
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return s.libraryTree.get() && !s.usingSample.get(); }, kWait));
    EXPECT_EQ(s.folderName.get(), "资料库");
}

// Runs xclip as its own X client and answers its selection request from
// this process's main loop while it waits.
std::optional<std::string> clipboardSeenByXclip()
{
    GError* error = nullptr;
    const char* argv[] = {"/usr/bin/xclip", "-o", "-selection", "clipboard", nullptr};
    GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
    if (!process) {
        ADD_FAILURE() << error->message;
        g_clear_error(&error);
        return std::nullopt;
    }
    struct Outcome {
        bool done = false;
        std::optional<std::string> text;
    } outcome;
    g_subprocess_communicate_utf8_async(
        process, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* outcome = static_cast<Outcome*>(data);
            char* out = nullptr;
            GError* failure = nullptr;
            if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr, &failure) &&
                g_subprocess_get_if_exited(G_SUBPROCESS(source)) && g_subprocess_get_exit_status(G_SUBPROCESS(source)) == 0) {
                outcome->text = out ? out : "";
            }
            g_clear_error(&failure);
            g_free(out);
            outcome->done = true;
        },
        &outcome);
    EXPECT_TRUE(pumpUntil(nullptr, [&] { return outcome.done; }, kWait));
    g_object_unref(process);
    return outcome.text;
}

TEST_F(WorkspaceStateWithPorts, CopyingTheAgentTaskOfAPausedSyncPutsItOnTheClipboard)
{
    auto& s = state();
    SyncPause pause;
    pause.reason = SyncPauseReason::unresolvedMergeConflicts;
    pause.repositoryRoot = home.path();
    pause.affectedPaths = {"笔记/a.md"};
    pause.agentPrompt = "请解决 笔记/a.md 中的合并冲突，然后提交。\n不要改动其他文件。";
    s.syncUI.set(sync_ui::Paused{pause});
    s.copySyncAgentTask();
    EXPECT_EQ(s.notice.get(), "已复制给 Agent 的任务。在外部工具解决后，回到应用点「重新检查」。");
    EXPECT_EQ(clipboardSeenByXclip(), pause.agentPrompt);

    // Nothing paused: nothing is copied over it.
    s.syncUI.set(sync_ui::Disabled{});
    s.notice.set(std::nullopt);
    s.copySyncAgentTask();
    EXPECT_EQ(s.notice.get(), std::nullopt);
    EXPECT_EQ(clipboardSeenByXclip(), pause.agentPrompt);
}

}  // namespace
}  // namespace sorvane::workspace
